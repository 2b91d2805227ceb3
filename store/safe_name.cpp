/*
 * Filters byte by byte, then trims, so blanks behind dropped control bytes go too.
 */
#include "store/safe_name.h"

std::string SafeName(std::string_view raw) {
  std::string name;
  // Unsigned, so bytes from 128 up pass as printable.
  for (unsigned char c : raw) {
    if (c == '"')
      name += '\'';
    else if (c >= 32 && c != 127)
      name += static_cast<char>(c);
  }
  size_t first = name.find_first_not_of(' ');
  if (first == std::string::npos) return "Unknown";
  return name.substr(first, name.find_last_not_of(' ') - first + 1);
}
