/*
 * Splits output byte by byte into plain bytes, finished ESC [ sequences and broken ones, and
 * interprets parameter text and colour values. Feed keeps its state and collected parameters
 * between calls, so a sequence may arrive in parts. The other functions hold no state and work on
 * text or values handed to them.
 */
#include "door/ansi_parser.h"

#include <charconv>

namespace {
// What a sequence's parameters may hold: more would be no picture of a
// real screen, only memory, and larger numbers reach past every edge anyway.
constexpr int kMaxParam = 999;
}  // namespace

std::optional<AnsiPiece> AnsiParser::Feed(uint8_t byte) {
  switch (state_) {
    case State::kEscape:
      if (byte == '[') {
        state_ = State::kCsi;
        // Cleared when a sequence starts, not when one ends, because the finished piece's view
        // still points into this string.
        params_.clear();
        return std::nullopt;
      }
      state_ = State::kGround;
      return AnsiPiece{AnsiPiece::Kind::kSwallowed, byte, {}};
    case State::kCsi:
      if (byte >= 0x30 && byte <= 0x3f) {
        if (params_.size() < kMaxParamBytes) params_ += static_cast<char>(byte);
        return std::nullopt;
      }
      state_ = State::kGround;
      if (byte >= 0x40 && byte <= 0x7e) return AnsiPiece{AnsiPiece::Kind::kCsi, byte, params_};
      // The stray byte is used up too: even an ESC here does not begin a new sequence.
      return AnsiPiece{AnsiPiece::Kind::kSwallowed, byte, {}};
    case State::kGround:
      break;
  }
  if (byte == 27) {
    state_ = State::kEscape;
    return std::nullopt;
  }
  return AnsiPiece{AnsiPiece::Kind::kByte, byte, {}};
}

std::vector<int> AnsiParams(std::string_view params) {
  std::vector<int> values;
  for (size_t start = 0;;) {
    // The minimum turns "not found" into the end of the text. "5;;7" gives 5, -1, 7, and an empty
    // text gives a single -1.
    size_t end = std::min(params.find(';', start), params.size());
    std::string_view field = params.substr(start, end - start);
    int value = -1;
    if (!field.empty() &&
        std::from_chars(field.data(), field.data() + field.size(), value).ec != std::errc())
      value = kMaxParam;  // no number, or too large for an int
    values.push_back(std::min(value, kMaxParam));
    if (end == params.size()) return values;
    start = end + 1;
  }
}

int AnsiParam(std::string_view params, size_t i, int fallback) {
  std::vector<int> values = AnsiParams(params);
  return (i < values.size() && values[i] > 0) ? values[i] : fallback;
}

uint8_t ApplySgr(uint8_t attr, const std::vector<int>& values) {
  for (int value : values) {
    // An empty field counts as 0, so a sequence without parameters resets to 7.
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
      // Keeps blink and foreground, replacing bits 4 to 6: value 44 looks up 1 and sets 0x10.
      attr = static_cast<uint8_t>((attr & 0x8f) | (kAnsiPcColour[value - 40] << 4));
    }
  }
  return attr;
}
