#pragma once
// A game file that exists but cannot be read or written.
#include <filesystem>
#include <stdexcept>
#include <string>

struct FileError : std::runtime_error {
  FileError(const std::filesystem::path& file, const std::string& reason)
      : std::runtime_error(file.string() + ": " + reason), file(file), reason(reason) {}
  std::filesystem::path file;
  std::string reason;
};

// Throws FileError for the file with the text of the current errno.
[[noreturn]] void ThrowFileError(const std::filesystem::path& file, const char* doing);
