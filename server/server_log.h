#pragma once
// The server's log: one line per event, each stamped with the local time,
// to stderr or to a file that SIGHUP reopens (after the file is rotated).
// Every line is escaped and bounded as the door's log is (base/log.h).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/log.h"
#include "base/unique_fd.h"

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
