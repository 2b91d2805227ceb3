#pragma once
// BBSDEV.DRP: the drop file of 19 UTF-8 lines that names what no older
// family does (the caller's screen, charset, language, a user key, the time
// of logoff). The door reads it strictly: a line it cannot use refuses the
// file, naming the line, rather than guessing around it.
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "door/door_config.h"

struct BbsdevCall {
  enum class Comm { kLocal, kStdio, kSocket };
  Comm comm = Comm::kLocal;
  int socketFd = -1;  // kSocket only
  std::string userKey;
  int columns = 80;
  int rows = 25;
  bool utf8 = false;  // the caller's charset: UTF-8, else CP437
  std::string language;
  std::optional<std::chrono::sys_seconds> logoff;  // none: the call has no limit
  std::string software;                            // the BBS and its version
};

// A line of the file the door cannot use; what() names the line and why.
struct BbsdevLineBroken : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline constexpr int kBbsdevLines = 19;

// Reads the lines into the session (the caller's name in CP437, ANSI, the
// node) and the call's own values; throws BbsdevLineBroken.
BbsdevCall ReadBbsdevLines(const std::vector<std::string>& lines, DoorSession& session);

// The whole minutes from `now` to the logoff time, none below 0; the most
// the door keeps when the call has no limit.
std::string MinutesUntilLogoff(const std::optional<std::chrono::sys_seconds>& logoff,
                               std::chrono::system_clock::time_point now);

// "2026-08-29T20:00:00Z" (ISO 8601 in UTC, seconds optional, a fraction of
// a second dropped); nothing when the text is no such time.
std::optional<std::chrono::sys_seconds> ParseUtcTime(std::string_view text);
