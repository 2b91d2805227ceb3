#include "store/file_lock.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <thread>

#include "base/trusted_link.h"
#include "store/file_error.h"

namespace {

using std::chrono::microseconds;

// The first pause is short, as a save takes milliseconds; later ones grow
// to about a clock tick.
constexpr microseconds kFirstPause{1000};
constexpr microseconds kLongestPause{50000};

bool SameFile(int fd, const std::filesystem::path& file) {
  struct stat held {
  }, current{};
  return fstat(fd, &held) == 0 && stat(file.c_str(), &current) == 0 &&
         held.st_dev == current.st_dev && held.st_ino == current.st_ino;
}

// True once the lock is held; false while another descriptor holds it.
bool TryLock(int fd, const std::filesystem::path& file) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  int result;
  do result = fcntl(fd, F_OFD_SETLK, &whole);
  while (result < 0 && errno == EINTR);
  if (result == 0) return true;
  if (errno == EAGAIN || errno == EACCES) return false;
  ThrowFileError(file, "cannot lock");
}

// Opens the lock file for writing, making it when it is missing: in the
// directory's group (nodes of one group share the directory, whatever the
// directory's set-group-id bit says) and without any bit for others.
UniqueFd OpenLockFile(const std::filesystem::path& file) {
  FollowedPath followed = FollowTrustedLinks(file);
  if (!followed.refusal.empty()) throw FileError(file, followed.refusal);
  const char* path = followed.path.c_str();
  constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  for (;;) {
    UniqueFd made{open(path, kFlags | O_CREAT | O_EXCL, 0660)};
    if (made) {
      struct stat dir {};
      std::filesystem::path parent = followed.path.parent_path();
      if (stat(parent.empty() ? "." : parent.c_str(), &dir) == 0)
        (void)!fchown(made.Get(), static_cast<uid_t>(-1), dir.st_gid);
      if (fchmod(made.Get(), 0660) != 0) ThrowFileError(file, "cannot make");
      return made;
    }
    if (errno != EEXIST) ThrowFileError(file, "cannot make");
    UniqueFd found{open(path, kFlags)};
    if (found) {
      struct stat info {};
      if (fstat(found.Get(), &info) != 0) ThrowFileError(file, "cannot open");
      if (!S_ISREG(info.st_mode)) throw FileError(file, "not a file");
      return found;
    }
    if (errno != ENOENT) ThrowFileError(file, "cannot open");
  }
}

}  // namespace

FileLock::FileLock(const std::filesystem::path& file, const LockWait& wait) {
  microseconds waited{0}, pause = kFirstPause;
  for (;;) {
    UniqueFd fd = OpenLockFile(file);
    while (!TryLock(fd.Get(), file)) {
      if (waited >= wait.limit)
        throw FileError(file, "another node has kept it locked for " +
                                  std::to_string(wait.limit.count() / 1'000'000) +
                                  " seconds; try again later");
      if (wait.pause)
        wait.pause(pause);
      else
        std::this_thread::sleep_for(pause);
      waited += pause;
      pause = std::min(pause * 2, kLongestPause);
    }
    if (SameFile(fd.Get(), file)) {
      fd_ = std::move(fd);
      return;
    }
  }
}
