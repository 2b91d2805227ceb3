#pragma once
// Where --check's report goes: to the sysop's log and to stdout. On the
// caller's line (a BBS that runs the door on stdio) the report waits for a
// key, or kReportPause, before the BBS takes the screen back.
#include <chrono>

#include "app/call_check.h"
#include "base/log.h"

inline constexpr std::chrono::seconds kReportPause{30};

// Shows the report; returns the exit status it calls for.
int ShowCheckReport(const CheckReport& report, SysopLog& log);
