#include "term/ansi_parser.h"

#include <charconv>

namespace {
// What a sequence's parameters may hold: more would be no picture of a
// real screen, only memory, and larger numbers reach past every edge anyway.
constexpr int kMaxParam = 999;
}  // namespace

namespace {
int FieldValue(std::string_view field) {
  int value = -1;
  if (!field.empty() &&
      std::from_chars(field.data(), field.data() + field.size(), value).ec != std::errc())
    value = kMaxParam;  // no number, or too large for an int
  return std::min(value, kMaxParam);
}

// Field i of a parameter text, or nothing when it has fewer fields.
std::optional<std::string_view> Field(std::string_view params, size_t i) {
  size_t start = 0;
  for (; i > 0; --i) {
    size_t semicolon = params.find(';', start);
    if (semicolon == std::string_view::npos) return std::nullopt;
    start = semicolon + 1;
  }
  size_t end = std::min(params.find(';', start), params.size());
  return params.substr(start, end - start);
}
}  // namespace

AnsiNumbers::AnsiNumbers(std::string_view params) {
  for (size_t start = 0; count_ < kMostFields;) {
    size_t end = std::min(params.find(';', start), params.size());
    values_[count_++] = FieldValue(params.substr(start, end - start));
    if (end == params.size()) return;
    start = end + 1;
  }
}

int AnsiParam(std::string_view params, size_t i, int fallback) {
  std::optional<std::string_view> field = Field(params, i);
  int value = field ? FieldValue(*field) : -1;
  return value > 0 ? value : fallback;
}

uint8_t ApplySgr(uint8_t attr, std::span<const int> values) {
  for (int value : values) {
    if (value <= 0) {
      attr = 7;
    } else if (value == 1) {
      attr |= 0x08;
    } else if (value == 5) {
      attr |= 0x80;
    } else if (value == 22) {
      attr &= ~0x08;
    } else if (value == 25) {
      attr &= 0x7f;
    } else if (value >= 30 && value <= 37) {
      attr = (attr & 0xf8) | kAnsiPcColour[value - 30];
    } else if (value >= 40 && value <= 47) {
      attr = static_cast<uint8_t>((attr & 0x8f) | (kAnsiPcColour[value - 40] << 4));
    }
  }
  return attr;
}
