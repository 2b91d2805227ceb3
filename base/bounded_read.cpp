/*
 * Loads a regular file whole into memory, or gives the reason it did not. ReadBoundedFile resolves
 * the path, opens it and checks the type and size of what it opened, then leaves the bytes to
 * ReadOpen, which holds to the limit again while reading. Errors come back as results built by
 * Refused and Failed, and one template serves both std::string and FileBytes.
 */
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

template <class Bytes>
BoundedReadOf<Bytes> Refused(std::string reason) {
  BoundedReadOf<Bytes> read;
  read.outcome = BoundedRead::kRefused;
  read.reason = std::move(reason);
  return read;
}

// Words the current errno, so nothing that may change it can run between the failing call and this
// one.
template <class Bytes>
BoundedReadOf<Bytes> Failed(const char* doing) {
  return Refused<Bytes>(std::string(doing) + ": " + std::strerror(errno));
}

// Reads up to one byte past the limit, so that a file which grew beyond it
// since fstat is told apart from one that ends there.
template <class Bytes>
BoundedReadOf<Bytes> ReadOpen(int fd, size_t expected, size_t limit) {
  BoundedReadOf<Bytes> result;
  Bytes& bytes = result.bytes;
  // The extra byte lets an unchanged file reach its end without growing the buffer: 100 expected
  // bytes ask for 101, and the next read returns 0.
  bytes.resize(std::min(expected, limit) + 1);
  size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      // A full buffer of limit + 1 bytes proves the file too long. A smaller one doubles up to
      // that cap: with a limit of 1000, 101 grows to 202, 404, 808, then 1001.
      if (filled > limit) return Refused<Bytes>("longer than " + SizeText(limit));
      bytes.resize(std::min(bytes.size() * 2, limit + 1));
    }
    ssize_t n = read(fd, bytes.data() + filled, bytes.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed<Bytes>("cannot read");
    if (n == 0) break;
    filled += static_cast<size_t>(n);
  }
  if (filled > limit) return Refused<Bytes>("longer than " + SizeText(limit));
  bytes.resize(filled);
  result.outcome = BoundedRead::kRead;
  return result;
}

}  // namespace

std::string SizeText(size_t bytes) {
  // Only whole multiples get the larger unit: 2048 is "2 KB", 1536 stays "1536 bytes".
  if (bytes >= kMegabyte && bytes % kMegabyte == 0)
    return std::to_string(bytes / kMegabyte) + " MB";
  if (bytes >= kKilobyte && bytes % kKilobyte == 0)
    return std::to_string(bytes / kKilobyte) + " KB";
  return std::to_string(bytes) + " bytes";
}

void FileBytes::resize(size_t size) {
  // Shrinking keeps the room, so the final cut to the bytes read copies nothing. New memory is
  // obtained before the old is let go, so a failed allocation leaves the contents as they were.
  if (size > room_) {
    auto grown = std::make_unique_for_overwrite<char[]>(size);
    if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
    data_ = std::move(grown);
    room_ = size;
  }
  size_ = size;
}

template <class Bytes>
BoundedReadOf<Bytes> ReadBoundedFile(const std::filesystem::path& file, size_t limit) {
  FollowedPath followed = FollowTrustedLinks(file);
  if (!followed.refusal.empty()) return Refused<Bytes>(followed.refusal);
  // O_NOFOLLOW: a link put in the place of the file since it was looked at
  // is refused rather than followed unchecked.
  UniqueFd in{
      open(followed.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC)};
  if (!in) {
    // A default result already says kMissing.
    if (errno == ENOENT) return {};
    return Failed<Bytes>("cannot open");
  }
  struct stat info {};
  if (fstat(in.Get(), &info) != 0) return Failed<Bytes>("cannot read");
  // O_NONBLOCK lets the open of a FIFO without a writer return, so that it gets as far as this
  // check. Asking the descriptor rather than the path ties the answer to the file that is read.
  if (!S_ISREG(info.st_mode)) return Refused<Bytes>("not a file but " + KindOf(info.st_mode));
  const auto size = static_cast<size_t>(std::max<off_t>(info.st_size, 0));
  if (size > limit) return Refused<Bytes>("longer than " + SizeText(limit));
  try {
    return ReadOpen<Bytes>(in.Get(), size, limit);
  } catch (const std::bad_alloc&) {
    return Refused<Bytes>("not enough memory to read it");
  }
}

// The template's body is in this file alone, so each Bytes type callers use must be instantiated
// here.
template BoundedReadOf<std::string> ReadBoundedFile(const std::filesystem::path&, size_t);
template BoundedReadOf<FileBytes> ReadBoundedFile(const std::filesystem::path&, size_t);
