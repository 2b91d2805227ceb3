#pragma once
// What a call leaves in the sysop's log (base/log.h): its start with the
// node, the caller and the link, its end, and every fatal error. The log
// file is sandreavers.log in the game directory unless --log names another
// or --no-log turns the file off; the system log always has the lines.
#include <filesystem>
#include <optional>
#include <string>

#include "base/log.h"
#include "door/door_options.h"
#include "door/link_choice.h"

inline constexpr const char* kLogFileName = "sandreavers.log";

// The log file the command line asks for, if any.
std::optional<std::filesystem::path> LogFileOf(const DoorOptions& line,
                                               const std::filesystem::path& dataDir);

// The log of one node's call. Its complaints (a file it cannot write) go to
// stderr unless that is the caller's line.
SysopLog CallLog(const DoorOptions& line, const std::filesystem::path& dataDir, int node,
                 bool stderrIsCallers);

// A fatal error into the log. When stderr is the caller's line it has no
// other way to the sysop, so the game directory's log file gets it even
// when the sysop asked for none.
void LogFatalError(SysopLog& log, const std::string& text, bool stderrIsCallers,
                   const std::filesystem::path& dataDir);

// "call from Ann on the socket, descriptor 5"
std::string CallStartText(const std::string& caller, const LinkChoice& link);
// "call of Ann ended" or "call of Ann ended with status 1: ERROR: ..."
std::string CallEndText(const std::string& caller, int status, const std::string& message);
