/*
 * Takes a write lock on the file at a path, looping until the locked descriptor and the path name
 * the same file.
 */
#include "game/file_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "game/file_error.h"

namespace {

bool SameFile(int fd, const std::filesystem::path& file) {
  struct stat held {
  }, current{};
  // A path that has vanished also counts as different, so the next round creates it.
  return fstat(fd, &held) == 0 && stat(file.c_str(), &current) == 0 &&
         held.st_dev == current.st_dev && held.st_ino == current.st_ino;
}

}  // namespace

FileLock::FileLock(const std::filesystem::path& file) {
  for (;;) {
    fd_ = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) ThrowFileError(file, "cannot open");
    struct flock whole {};
    // The zeroed start and length cover the whole file, however far it grows.
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    int result;
    do result = fcntl(fd_, F_OFD_SETLKW, &whole);
    while (result < 0 && errno == EINTR);
    if (result < 0) {
      // close may change errno, which belongs to the failed lock.
      int error = errno;
      close(fd_);
      errno = error;
      ThrowFileError(file, "cannot lock");
    }
    if (SameFile(fd_, file)) return;
    close(fd_);
  }
}

FileLock::~FileLock() {
  close(fd_);
}
