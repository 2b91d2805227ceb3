#pragma once
// Reading a whole file that another account may have made odd: a link
// planted by someone the door does not trust, a FIFO no one writes, a
// device that never ends, a file of gigabytes. The file is opened without
// blocking, followed only through trusted links (trusted_link.h), read only
// when it is a regular file, and only up to a limit; each refusal is a
// reason in words, never a hang or an exhausted memory.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

// A file's bytes in memory that the read fills without clearing it first,
// for a file of megabytes read at every save.
class FileBytes {
 public:
  char* data() { return data_.get(); }
  const char* data() const { return data_.get(); }
  size_t size() const { return size_; }
  // Keeps the first bytes up to the new size; bytes beyond the old size are
  // left as they come until the read fills them.
  void resize(size_t size);
  std::string_view View() const { return {data_.get(), size_}; }

 private:
  std::unique_ptr<char[]> data_;
  size_t size_ = 0, room_ = 0;
};

struct BoundedReadOutcomes {
  enum Outcome { kRead, kMissing, kRefused };
};

template <class Bytes>
struct BoundedReadOf : BoundedReadOutcomes {
  Outcome outcome = kMissing;
  Bytes bytes;         // kRead: the whole file
  std::string reason;  // kRefused: why, e.g. "not a file but a FIFO"
};
using BoundedRead = BoundedReadOf<std::string>;

inline constexpr size_t kKilobyte = 1024;
inline constexpr size_t kMegabyte = 1024 * kKilobyte;

// Bytes is std::string or FileBytes.
template <class Bytes = std::string>
BoundedReadOf<Bytes> ReadBoundedFile(const std::filesystem::path& file, size_t limit);

// "64 KB", "256 MB": a limit as a refusal names it.
std::string SizeText(size_t bytes);
