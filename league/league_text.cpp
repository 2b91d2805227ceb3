/*
 * Cuts text into lines and words and checks names and numbers strictly, without copying. The views
 * that TextLines and SplitWord return point into the caller's text, which must outlive them.
 */
#include "league/league_text.h"

#include <charconv>

std::vector<std::string_view> TextLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // "A\nB\n" gives two lines, as the loop ends once the text is used up; an empty line in the
    // middle is kept.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::pair<std::string_view, std::string_view> SplitWord(std::string_view line) {
  size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return {line, {}};
  // One blank is dropped, so a second one stays at the front of the rest.
  return {line.substr(0, blank), line.substr(blank + 1)};
}

bool ShowableText(std::string_view text, size_t longest) {
  if (text.empty() || text.size() > longest || text.front() == ' ' || text.back() == ' ')
    return false;
  // Unsigned matters: as signed chars, letters above 127 would be negative and fall under 32.
  for (unsigned char c : text)
    if (c < 32 || c == 127 || c == '"') return false;
  return true;
}

std::optional<int64_t> ParseSigned(std::string_view text, int64_t low, int64_t high) {
  int64_t value = 0;
  if (text.empty() || text.front() == '+') return std::nullopt;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so "12x" shows by its end; a number too
  // large for 64 bits shows by its error.
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
    return std::nullopt;
  return value;
}

std::optional<uint64_t> ParseCount(std::string_view text) {
  uint64_t value = 0;
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}
