#pragma once
// Whole-file reads and crash-safe replacement of the game's text files.
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "game/file_error.h"

// The file's bytes, or nothing when it does not exist. Throws FileError
// when it exists but cannot be read (permissions, a directory in its place).
std::optional<std::string> ReadFileIfAny(const std::filesystem::path& file);

// Replaces the file with `bytes`: they go to a temporary file in the same
// directory, which is flushed to disk and then renamed over the file, so a
// reader or a crash sees the old file or the new one, never a mix. The new
// file keeps the old one's permissions. Throws FileError.
void ReplaceFile(const std::filesystem::path& file, std::string_view bytes);

struct Replacement {
  std::filesystem::path file;
  std::string_view bytes;
};
// Replaces several files as ReplaceFile does, in the order given. Every one
// is on disk before the first is renamed into place.
void ReplaceFiles(std::initializer_list<Replacement> files);
