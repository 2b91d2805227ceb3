#pragma once
// What a node writes to its stderr (the door's fatal messages), read from a
// pipe as it comes, so the server's log line for the call can end with it.
// Only the last bytes are kept, whatever the node writes.
#include <string>

class NodeMessages {
 public:
  static constexpr size_t kKept = 1024;
  static constexpr size_t kShown = 300;

  // Takes over the pipe's non-blocking read end.
  explicit NodeMessages(int fd) : fd_(fd) {}
  ~NodeMessages();
  NodeMessages(const NodeMessages&) = delete;
  NodeMessages& operator=(const NodeMessages&) = delete;

  int Fd() const { return fd_; }
  // Reads what the pipe holds; at its end the pipe is closed (Fd() is -1).
  void Read();
  // The messages on one line: control bytes dropped, lines joined by " | ",
  // the last kShown characters; empty when the node said nothing.
  std::string Said() const;

 private:
  int fd_;
  std::string tail_;
};
