#pragma once
// What a node writes to its stderr (the door's fatal messages), read from a
// pipe as it comes, so the server's log line for the call can end with it.
// Only the last bytes are kept, whatever the node writes.
#include <string>
#include <utility>

#include "base/unique_fd.h"

class NodeMessages {
 public:
  static constexpr size_t kKept = 1024;
  static constexpr size_t kShown = 300;

  // Takes over the pipe's non-blocking read end.
  explicit NodeMessages(UniqueFd fd) : fd_(std::move(fd)) {}

  int Fd() const { return fd_.Get(); }
  // Reads what the pipe holds; at its end the pipe is closed (Fd() is -1).
  void Read();
  // The messages on one line: lines joined by " | ", the last kShown
  // bytes; empty when the node said nothing. Any other byte is as the node
  // wrote it (the log escapes it).
  std::string Said() const;

 private:
  UniqueFd fd_;
  std::string tail_;
};
