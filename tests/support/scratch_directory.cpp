/*
 * Makes a uniquely named directory under /tmp, or throws with the system's error.
 */
#include "support/scratch_directory.h"

#include <stdlib.h>

#include <string>
#include <system_error>

std::filesystem::path MakeScratchDirectory(std::string_view purpose) {
  std::string pattern = "/tmp/sandreavers-" + std::string(purpose) + "-XXXXXX";
  // mkdtemp writes the chosen name over the X's in `pattern` itself.
  if (!mkdtemp(pattern.data()))
    throw std::filesystem::filesystem_error("cannot make a scratch directory", pattern,
                                            std::error_code(errno, std::generic_category()));
  return pattern;
}
