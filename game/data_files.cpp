#include "game/data_files.h"

#include "door/text.h"

std::optional<int16_t> ParseStrikeDelay(std::string_view text) {
  std::string_view item = text.substr(0, text.find_first_of(",\r\n"));
  size_t digits = item.find_first_not_of(' ');
  bool numeric = digits != std::string_view::npos &&
                 item.find_first_of("0123456789", digits) == digits + (item[digits] == '-');
  int32_t value = ParseNumberWithin(item, INT32_MAX);  // no wrapping into range
  if (!numeric || value < INT16_MIN || value > INT16_MAX) return std::nullopt;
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
