#pragma once
// Scratch directories under /tmp for the tests that touch files.
#include <filesystem>
#include <string_view>

// A new, empty directory named /tmp/sandreavers-PURPOSE-XXXXXX.
std::filesystem::path MakeScratchDirectory(std::string_view purpose);

// A scratch directory that goes, with everything in it, at the end of its
// scope.
struct ScratchDirectory {
  explicit ScratchDirectory(std::string_view purpose) : path(MakeScratchDirectory(purpose)) {}
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  std::filesystem::path path;
};
