#pragma once
// Whole-file reads and crash-safe replacement of the game's text files.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/file_error.h"

// The file's bytes, or nothing when it does not exist. Throws FileError
// when it exists but cannot be read (permissions, a directory in its place).
std::optional<std::string> ReadFileIfAny(const std::filesystem::path& file);

// Replaces the file with `bytes`: they go to a temporary file in the same
// directory, which is flushed to disk and then renamed over the file, so a
// reader or a crash sees the old file or the new one, never a mix. The new
// file keeps the old one's permissions. Throws FileError.
void ReplaceFile(const std::filesystem::path& file, std::string_view bytes);

// Files replaced together, each as ReplaceFile does: every file added is
// written to its temporary file at once; Commit flushes them all to disk and
// then renames them into place in the order they were added. Temporary
// files not renamed are removed. Throws FileError.
class FileReplacement {
 public:
  FileReplacement() = default;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement();

  void Add(const std::filesystem::path& file, std::string_view bytes);
  // The same for a file whose bytes are the pieces one after the other.
  void Add(const std::filesystem::path& file, std::span<const std::string_view> pieces);
  void Commit();

 private:
  struct Temp {
    std::filesystem::path file;
    std::string path;
    int fd;
    bool settled = false;  // renamed into place, or removed
  };
  [[noreturn]] void Fail(const std::filesystem::path& file, const char* doing);
  std::vector<Temp> temps_;
};
