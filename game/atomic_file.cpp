#include "game/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Closes a descriptor when it goes out of scope.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

mode_t NewFileMode(const std::filesystem::path& file) {
  struct stat old {};
  if (stat(file.c_str(), &old) == 0) return old.st_mode & 07777;
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

void ThrowFileError(const std::filesystem::path& file, const char* doing) {
  throw FileError(file, std::string(doing) + ": " + std::strerror(errno));
}

std::optional<std::string> ReadFileIfAny(const std::filesystem::path& file) {
  Fd in{open(file.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    ThrowFileError(file, "cannot open");
  }
  std::string bytes;
  struct stat info {};
  if (fstat(in.fd, &info) == 0 && info.st_size > 0) bytes.reserve(info.st_size);
  char buffer[65536];
  for (;;) {
    ssize_t n = read(in.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowFileError(file, "cannot read");
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

FileReplacement::~FileReplacement() {
  for (const Temp& temp : temps_) {
    close(temp.fd);
    if (!temp.settled) unlink(temp.path.c_str());
  }
}

void FileReplacement::Fail(const std::filesystem::path& file, const char* doing) {
  int error = errno;
  for (Temp& temp : temps_) {
    if (!temp.settled) unlink(temp.path.c_str());
    temp.settled = true;
  }
  errno = error;
  ThrowFileError(file, doing);
}

void FileReplacement::Add(const std::filesystem::path& file, std::string_view bytes) {
  std::string path = file.string() + ".XXXXXX";
  int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) Fail(file, "cannot create a temporary file beside");
  temps_.push_back({file, std::move(path), fd});
  if (fchmod(fd, NewFileMode(file)) != 0 || !WriteAll(fd, bytes)) Fail(file, "cannot write");
  // Starts the disk on this file at once, so that the flushes of Commit
  // mostly wait for work already under way.
  sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

void FileReplacement::Commit() {
  for (const Temp& temp : temps_)
    if (fsync(temp.fd) != 0) Fail(temp.file, "cannot write");
  for (Temp& temp : temps_) {
    if (rename(temp.path.c_str(), temp.file.c_str()) != 0) Fail(temp.file, "cannot write");
    temp.settled = true;
  }
}

void ReplaceFile(const std::filesystem::path& file, std::string_view bytes) {
  FileReplacement replacement;
  replacement.Add(file, bytes);
  replacement.Commit();
}
