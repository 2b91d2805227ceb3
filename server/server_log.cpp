#include "server/server_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>

namespace {

UniqueFd OpenLog(const std::filesystem::path& file) {
  return UniqueFd(open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0640));
}

std::string Stamp() {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

}  // namespace

ServerLog::ServerLog(std::optional<std::filesystem::path> file) : file_(std::move(file)) {
  if (!file_) return;
  logFile_ = OpenLog(*file_);
  if (!logFile_) throw std::system_error(errno, std::generic_category(), file_->string());
}

void ServerLog::Line(const std::string& text) {
  std::string line = Stamp() + " " + text + "\n";
  // One write a line, which an appending writer never splits.
  (void)!write(Fd(), line.data(), line.size());
}

void ServerLog::Reopen() {
  if (!file_) return;
  UniqueFd fd = OpenLog(*file_);
  if (!fd) {
    Line("cannot reopen the log " + file_->string() + ": " + std::strerror(errno));
    return;
  }
  logFile_ = std::move(fd);
}
