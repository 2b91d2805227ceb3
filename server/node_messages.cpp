/*
 * Drains a node's stderr pipe into a bounded tail and folds that tail into one line for the log.
 */
#include "server/node_messages.h"

#include <unistd.h>

#include <cerrno>

void NodeMessages::Read() {
  char bytes[4096];
  for (ssize_t got; fd_;) {
    got = read(fd_.Get(), bytes, sizeof bytes);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return;
    if (got <= 0) {
      fd_.Reset();
      return;
    }
    tail_.append(bytes, static_cast<size_t>(got));
    // Trimming after each read drops the oldest bytes first: 1000 kept and 100 new leave the last
    // 1024, without the first 76.
    if (tail_.size() > kKept) tail_.erase(0, tail_.size() - kKept);
  }
}

std::string NodeMessages::Said() const {
  std::string said;
  bool lineEnded = false;
  for (char c : tail_) {
    if (c == '\n' || c == '\r') {
      lineEnded = !said.empty();
    } else {
      if (lineEnded) said += " | ";
      lineEnded = false;
      said += c;
    }
  }
  if (said.size() > kShown) said = "..." + said.substr(said.size() - kShown);
  return said;
}
