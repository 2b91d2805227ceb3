#pragma once
// Whole-file reads and crash-safe replacement of the game's text files.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/bounded_read.h"
#include "base/unique_fd.h"
#include "store/file_error.h"

// The most a player file may hold: far beyond any roster, short of what
// would exhaust a node's memory.
inline constexpr size_t kLargestPlayerFile = 256 * kMegabyte;

// The file's bytes, or nothing when it does not exist. Throws FileError
// when it exists but cannot be read (permissions, a directory, FIFO or
// device in its place, a link the door does not trust, more than `limit`
// bytes).
// Bytes is std::string or FileBytes.
template <class Bytes = std::string>
std::optional<Bytes> ReadFileIfAny(const std::filesystem::path& file,
                                   size_t limit = kLargestPlayerFile);

// Removes the temporary files that replacing `file` left behind (a node
// killed mid-write). They have names no person would choose: a dot, the
// target's name, ".sandreavers-" and six characters. Only call it while
// no other replacement of the file can be under way.
void RemoveLeftoverTemps(const std::filesystem::path& file);
// The same for several files, each directory listed once.
void RemoveLeftoverTemps(std::span<const std::filesystem::path> files);

// Files replaced together, crash-safe: each file's bytes go to a temporary
// file in the same directory, which is flushed to disk and then renamed over
// the file, and the directory is flushed after the rename, so a reader or a
// crash sees the old file or the new one, never a mix, and a replacement
// that has returned survives a power cut. A new file keeps the old one's
// mode and group (and its owner where this process may set it). A file that
// is a symbolic link is written through: its target is replaced, in the
// target's directory, and the link stays.
//
// Every file added is written to its temporary file at once; Commit flushes
// them all to disk and then renames them into place, the first one added
// last: when that file is the one whose lock guards the set, a new copy of
// it (which nobody has locked yet) appears only once the others are all in
// place. Temporary files not renamed are removed. Throws FileError.
class FileReplacement {
 public:
  FileReplacement() = default;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement();

  void Add(const std::filesystem::path& file, std::string_view bytes);
  // The same for a file whose bytes are the pieces one after the other.
  void Add(const std::filesystem::path& file, std::span<const std::string_view> pieces);
  // The same for a file of secrets: mode 0600 whatever the old file had,
  // from before its first byte is written.
  void AddOwnerOnly(const std::filesystem::path& file, std::string_view bytes);
  void Commit();

 private:
  struct Temp {
    std::filesystem::path file;    // as the game names it
    std::filesystem::path target;  // what a rename replaces: the file, or its link's target
    std::string path;
    UniqueFd fd;
    bool settled = false;  // renamed into place, or removed
  };
  [[noreturn]] void Fail(const std::filesystem::path& file, const char* doing);
  void AddWithMode(const std::filesystem::path& file, std::span<const std::string_view> pieces,
                   bool ownerOnly);
  std::vector<Temp> temps_;
};
