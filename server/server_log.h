#pragma once
// The server's log: one line per event, each stamped with the local time,
// to stderr or to a file that SIGHUP reopens (after the file is rotated).
#include <filesystem>
#include <optional>
#include <string>

class ServerLog {
 public:
  // Opens the file for appending; throws std::system_error when it cannot.
  explicit ServerLog(std::optional<std::filesystem::path> file);
  ~ServerLog();
  ServerLog(const ServerLog&) = delete;
  ServerLog& operator=(const ServerLog&) = delete;

  void Line(const std::string& text);
  // Opens the file anew; when it cannot, keeps the old one and says so there.
  void Reopen();

 private:
  std::optional<std::filesystem::path> file_;
  int fd_ = 2;
};
