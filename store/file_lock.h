#pragma once
// An exclusive POSIX record lock on a lock file, held for a whole
// read-change-write of the files it guards. The lock file is opened for
// writing, so an account that may only read the game's files cannot hold
// it (a read lock, a flock or a lockf on the files themselves delays no
// node). It is created when missing, in the directory's group and with no
// right for others, and it is never replaced, only locked.
//
// It is an open-file-description lock: it belongs to this descriptor, so
// reading the file through another descriptor and closing that does not
// drop it, and two locks within one process exclude each other as well.
//
// Should the lock file be removed while a node waits for it, the lock is
// dropped and taken again on the file that then stands at the path.
#include <chrono>
#include <filesystem>
#include <functional>

#include "base/unique_fd.h"

// How long a node waits for another node's lock before it gives up: far
// beyond any save, short enough for a caller still on the line.
inline constexpr std::chrono::seconds kLockWaitLimit{30};

// How a node waits while another holds the lock.
struct LockWait {
  // Waits about the given time between tries; the door's version watches
  // carrier, signals and the sysop's keys meanwhile and may end the call.
  // Empty: a plain sleep.
  std::function<void(std::chrono::microseconds)> pause;
  std::chrono::microseconds limit = kLockWaitLimit;
};

class FileLock {
 public:
  // Waits until the lock is held. Throws FileError, also when another
  // process holds the lock for longer than the wait's limit, and when the
  // lock file is not a regular file or a link the door does not trust.
  explicit FileLock(const std::filesystem::path& file, const LockWait& wait = {});

 private:
  UniqueFd fd_;
};
