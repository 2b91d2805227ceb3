/*
 * Sends stamped lines to the log file's descriptor, or to stderr's when no file is given. A failed
 * open throws in the constructor, while a failed reopen is only logged.
 */
#include "server/server_log.h"

#include <unistd.h>

#include <cerrno>
#include <stdexcept>

ServerLog::ServerLog(std::optional<std::filesystem::path> file) : file_(std::move(file)) {
  if (!file_) return;
  std::string why;
  logFile_ = OpenLogFile(*file_, why, LogSharing::kOwner);
  if (!logFile_) throw std::runtime_error(why);
}

void ServerLog::Line(std::string_view text) {
  std::string line = StampedLogLine(text);
  // One write a line, which an appending writer never splits.
  (void)!write(Fd(), line.data(), line.size());
}

void ServerLog::Reopen() {
  if (!file_) return;
  std::string why;
  // Held apart, so a failure leaves logFile_ open for the complaint below.
  UniqueFd fd = OpenLogFile(*file_, why, LogSharing::kOwner);
  if (!fd) {
    Line("cannot reopen the log " + why);
    return;
  }
  logFile_ = std::move(fd);
}
