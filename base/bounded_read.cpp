#include "base/bounded_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "base/trusted_link.h"
#include "base/unique_fd.h"

namespace {

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "an odd file";
}

BoundedRead Refused(std::string reason) {
  return {BoundedRead::kRefused, {}, std::move(reason)};
}

BoundedRead Failed(const char* doing) {
  return Refused(std::string(doing) + ": " + std::strerror(errno));
}

// Reads up to one byte past the limit, so that a file which grew beyond it
// since fstat is told apart from one that ends there.
BoundedRead ReadOpen(int fd, size_t expected, size_t limit) {
  std::string bytes(std::min(expected, limit) + 1, '\0');
  size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      if (filled > limit) return Refused("longer than " + SizeText(limit));
      bytes.resize(std::min(bytes.size() * 2, limit + 1));
    }
    ssize_t n = read(fd, bytes.data() + filled, bytes.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed("cannot read");
    if (n == 0) break;
    filled += static_cast<size_t>(n);
  }
  if (filled > limit) return Refused("longer than " + SizeText(limit));
  bytes.resize(filled);
  return {BoundedRead::kRead, std::move(bytes), {}};
}

}  // namespace

std::string SizeText(size_t bytes) {
  if (bytes >= kMegabyte && bytes % kMegabyte == 0)
    return std::to_string(bytes / kMegabyte) + " MB";
  if (bytes >= kKilobyte && bytes % kKilobyte == 0)
    return std::to_string(bytes / kKilobyte) + " KB";
  return std::to_string(bytes) + " bytes";
}

BoundedRead ReadBoundedFile(const std::filesystem::path& file, size_t limit) {
  FollowedPath followed = FollowTrustedLinks(file);
  if (!followed.refusal.empty()) return Refused(followed.refusal);
  // O_NOFOLLOW: a link put in the place of the file since it was looked at
  // is refused rather than followed unchecked.
  UniqueFd in{
      open(followed.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC)};
  if (!in) {
    if (errno == ENOENT) return {};
    return Failed("cannot open");
  }
  struct stat info {};
  if (fstat(in.Get(), &info) != 0) return Failed("cannot read");
  if (!S_ISREG(info.st_mode)) return Refused("not a file but " + KindOf(info.st_mode));
  const auto size = static_cast<size_t>(std::max<off_t>(info.st_size, 0));
  if (size > limit) return Refused("longer than " + SizeText(limit));
  try {
    return ReadOpen(in.Get(), size, limit);
  } catch (const std::bad_alloc&) {
    return Refused("not enough memory to read it");
  }
}
