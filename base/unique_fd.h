#pragma once
// The one owner of a file descriptor: closed when its owner goes out of
// scope or is given another, unless released first; moved, never copied.
// errno stays as it was across the close, so that a failure may be
// reported after the descriptor has gone.
#include <unistd.h>

#include <cerrno>
#include <utility>

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  int Get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Gives the descriptor up to a new owner; this one holds none after.
  int Release() { return std::exchange(fd_, -1); }
  // Closes what is held and takes `fd` instead.
  void Reset(int fd = -1) {
    int old = std::exchange(fd_, fd);
    if (old < 0 || old == fd) return;
    int error = errno;
    close(old);
    errno = error;
  }

 private:
  int fd_ = -1;
};
