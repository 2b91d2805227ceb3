#pragma once
// The server's log: one line per event, each stamped with the local time,
// to stderr or to a file that SIGHUP reopens (after the file is rotated).
// Callers' names, terminal types and the doors' messages are the outside
// world's bytes: every line is escaped as a whole, so no byte of theirs can
// end a line, start a forged one or reach the terminal of a sysop who reads
// the log.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/unique_fd.h"

// Printable ASCII and valid UTF-8 as they are; a backslash doubled; CR,
// LF and tab as \r, \n and \t; every other control byte (C0, DEL, C1 as
// a byte or as a UTF-8 character) and every byte of invalid UTF-8 as \xHH.
std::string LogEscaped(std::string_view text);

class ServerLog {
 public:
  // Opens the file for appending; throws std::system_error when it cannot.
  explicit ServerLog(std::optional<std::filesystem::path> file);

  // Writes `text`, escaped, as one line.
  void Line(std::string_view text);
  // Opens the file anew; when it cannot, keeps the old one and says so there.
  void Reopen();

 private:
  int Fd() const { return logFile_ ? logFile_.Get() : 2; }  // stderr without a file
  std::optional<std::filesystem::path> file_;
  UniqueFd logFile_;
};
