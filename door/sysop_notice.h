#pragma once
// Messages for the sysop that no door screen shows (the door never started,
// or has already ended), kept off the caller's line.
#include <chrono>
#include <string_view>

// True when standard error is the same file as standard input or output:
// on a call over stdio that is the caller's line, not the sysop's.
bool StderrIsStdio();

// A drop file that cannot be read, found before the door starts: on the
// sysop's own terminal when the caller is elsewhere and there is one, else
// on stderr unless that may be the caller's line.
void TellSysopBeforeStart(std::string_view message, bool callerMayBeOnStdio, bool haveTerminal);

// Writes `bytes` to fd, giving up after `limit` when nobody reads it (a
// terminal the BBS never reads fills up); true when all of them went.
bool WriteWithin(int fd, std::string_view bytes, std::chrono::milliseconds limit);
