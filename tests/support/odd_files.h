#pragma once
// Odd files in the place of one the door reads, as a careless sysop or
// another account of the machine could leave them.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

// A file of its own kind at a path, and what the door says of it.
struct OddFile {
  void (*make)(const std::filesystem::path& file);
  const char* reason;
};

inline void MakeFifo(const std::filesystem::path& file) {
  mkfifo(file.c_str(), 0644);
}
inline void MakeLinkToDevZero(const std::filesystem::path& file) {
  std::filesystem::create_symlink("/dev/zero", file);
}
// 2 GB, sparse: as quick to make as to refuse.
inline void MakeHugeFile(const std::filesystem::path& file) {
  std::ofstream{file};
  std::filesystem::resize_file(file, std::uintmax_t{2} << 30);
}
// One byte past 64 KB, the most a data file or a drop file may hold.
inline void MakeFileOver64K(const std::filesystem::path& file) {
  std::ofstream(file, std::ios::binary) << std::string(64 * 1024 + 1, '\n');
}

inline constexpr OddFile kFifo{MakeFifo, "not a file but a FIFO"};
inline constexpr OddFile kLinkToDevZero{MakeLinkToDevZero, "not a file but a character device"};
inline constexpr OddFile kHugeFile{MakeHugeFile, "longer than 256 MB"};
inline constexpr OddFile kFileOver64K{MakeFileOver64K, "longer than 64 KB"};

// Puts the odd file where `file` stood.
inline void PlaceOddFile(const std::filesystem::path& file, const OddFile& odd) {
  std::filesystem::remove(file);
  odd.make(file);
}
