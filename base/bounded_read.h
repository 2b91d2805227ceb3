#pragma once
// Reading a whole file that another account may have made odd: a link
// planted by someone the door does not trust, a FIFO no one writes, a
// device that never ends, a file of gigabytes. The file is opened without
// blocking, followed only through trusted links (trusted_link.h), read only
// when it is a regular file, and only up to a limit; each refusal is a
// reason in words, never a hang or an exhausted memory.
#include <cstddef>
#include <filesystem>
#include <string>

struct BoundedRead {
  enum Outcome { kRead, kMissing, kRefused };
  Outcome outcome = kMissing;
  std::string bytes;   // kRead: the whole file
  std::string reason;  // kRefused: why, e.g. "not a file but a FIFO"
};

inline constexpr size_t kKilobyte = 1024;
inline constexpr size_t kMegabyte = 1024 * kKilobyte;

BoundedRead ReadBoundedFile(const std::filesystem::path& file, size_t limit);

// "64 KB", "256 MB": a limit as a refusal names it.
std::string SizeText(size_t bytes);
