/*
 * Pulls a 16-bit number or a limited run of lines out of text already in memory, without touching
 * a file.
 */
#include "game/data_files.h"

#include <algorithm>

std::optional<int16_t> ParseStrikeDelay(std::string_view text) {
  size_t first = text.find_first_of("0123456789");
  if (first == std::string_view::npos) return std::nullopt;
  int32_t value = 0;
  // The cap keeps a long run of digits from overflowing: the largest step is 99999 * 10 + 9.
  for (size_t i = first; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = std::min(value * 10 + (text[i] - '0'), 99999);  // past 16 bits either way
  // Only a minus touching the digits counts: "- 5" gives 5.
  if (first > 0 && text[first - 1] == '-') value = -value;
  if (value < INT16_MIN || value > INT16_MAX) return std::nullopt;
  return static_cast<int16_t>(value);
}

std::vector<std::string> FirstLines(std::string_view text, size_t count) {
  std::vector<std::string> lines;
  while (lines.size() < count && !text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}
