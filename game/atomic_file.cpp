#include "game/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Closes a descriptor when it goes out of scope.
struct Fd {
  explicit Fd(int fd) : fd(fd) {}
  Fd(Fd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
  int fd;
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

void ReplaceFile(const std::filesystem::path& file, std::string_view bytes) {
  ReplaceFiles({{file, bytes}});
}

void ReplaceFiles(std::initializer_list<Replacement> files) {
  struct Temp {
    const Replacement& target;
    std::string path;
    Fd out;
  };
  std::vector<Temp> temps;
  temps.reserve(files.size());
  size_t renamed = 0;
  auto fail = [&](const Replacement& target, const char* doing) {
    int error = errno;
    for (size_t i = renamed; i < temps.size(); ++i) unlink(temps[i].path.c_str());
    errno = error;
    ThrowFileError(target.file, doing);
  };
  for (const Replacement& target : files) {
    std::string path = target.file.string() + ".XXXXXX";
    int fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) fail(target, "cannot create a temporary file beside");
    Temp& temp = temps.emplace_back(target, std::move(path), Fd{fd});
    if (fchmod(fd, NewFileMode(target.file)) != 0 || !WriteAll(fd, target.bytes))
      fail(target, "cannot write");
    // Starts the disk on this file while the next is written, so the
    // flushes below mostly wait for work already under way.
    sync_file_range(temp.out.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  }
  for (const Temp& temp : temps)
    if (fsync(temp.out.fd) != 0) fail(temp.target, "cannot write");
  for (const Temp& temp : temps) {
    if (rename(temp.path.c_str(), temp.target.file.c_str()) != 0) fail(temp.target, "cannot write");
    ++renamed;
  }
}
