#pragma once
// A file descriptor closed when its holder goes out of scope, unless it is
// released to a new owner first. errno stays as it was, so that a failure
// may be reported after the descriptor has gone.
#include <unistd.h>

#include <cerrno>
#include <utility>

struct Descriptor {
  explicit Descriptor(int fd) : fd(fd) {}
  ~Descriptor() {
    if (fd < 0) return;
    int error = errno;
    close(fd);
    errno = error;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Release() { return std::exchange(fd, -1); }
  int fd;
};
