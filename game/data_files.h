#pragma once
// What the game reads from its two small data files: DELAY.DAT's pacing
// number for the strike bar and REAVERS.TXT's battle lines.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The most DELAY.DAT or REAVERS.TXT may hold: a number, and 20 lines.
inline constexpr size_t kLargestDataFile = 64 * 1024;

// DELAY.DAT's pacing number: the first number in the file (blank lines, a
// sign or words before it do not matter); nothing when it holds none or one
// beyond 16 bits.
std::optional<int16_t> ParseStrikeDelay(std::string_view text);

// The first `count` lines of a text, each whole without its line end (LF or
// CR LF); fewer when the text has fewer.
std::vector<std::string> FirstLines(std::string_view text, size_t count);
