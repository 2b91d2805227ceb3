#pragma once
// The pieces the league's text files are read with: lines, a keyword and
// the rest, strict numbers, names safe to show.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The lines of a text, each without its LF or CR LF; a last line without
// an end is a line too.
std::vector<std::string_view> TextLines(std::string_view text);
// The line's first word and what follows the blank after it.
std::pair<std::string_view, std::string_view> SplitWord(std::string_view line);
// Whether the text may stand on a caller's screen and in a bulletin: no
// control byte or DEL (which could move a terminal's cursor or colour),
// no double quote, not empty, not longer than `longest`, no blank at either
// end. CP437 letters above 127 are welcome.
bool ShowableText(std::string_view text, size_t longest);
// Decimal digits only, no sign, no blank.
std::optional<uint64_t> ParseCount(std::string_view text);
std::optional<int64_t> ParseSigned(std::string_view text, int64_t low, int64_t high);
