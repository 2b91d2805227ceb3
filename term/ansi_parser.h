#pragma once
// How a caller's ANSI-BBS terminal splits output into pieces: single bytes
// (glyphs and controls), ESC [ sequences, and broken sequences it swallows.
// The cell screen acts on these pieces; the caller's encoder re-encodes them.
// (`AnsiSplitter` adds runs of glyphs and each piece's bytes as written.)
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct AnsiPiece {
  enum class Kind {
    kByte,       // a glyph or a control byte outside any sequence
    kCsi,        // ESC [ parameters final
    kSwallowed,  // ESC and a byte other than [, or a sequence cut by a stray byte
    kGlyphs,     // a run of glyphs outside any sequence (AnsiSplitter only)
    kOverlong,   // the bytes so far of a sequence too long to hold (AnsiSplitter only)
  };
  Kind kind;
  uint8_t byte;             // kByte: the byte; kCsi: the final byte; kSwallowed: the cutting byte
  std::string_view params;  // kCsi: the parameter bytes kept, valid until the next Feed
  std::string_view raw{};   // the piece's bytes as written (AnsiSplitter only)
};

class AnsiParser {
 public:
  // A sequence's parameter bytes beyond these are read past, not kept.
  static constexpr size_t kMaxParamBytes = 32;

  // Takes one byte; the piece it completes, or nothing while a sequence runs.
  // (Inline: every byte of output passes here.)
  std::optional<AnsiPiece> Feed(uint8_t byte);
  // True between pieces: a byte now is read on its own, outside any sequence.
  bool Idle() const { return state_ == State::kGround; }

 private:
  enum class State { kGround, kEscape, kCsi };
  State state_ = State::kGround;
  // Held in place: every sequence of every screen passes through here.
  std::array<char, kMaxParamBytes> params_{};
  size_t paramCount_ = 0;
};

inline std::optional<AnsiPiece> AnsiParser::Feed(uint8_t byte) {
  switch (state_) {
    case State::kEscape:
      if (byte == '[') {
        state_ = State::kCsi;
        paramCount_ = 0;
        return std::nullopt;
      }
      state_ = State::kGround;
      return AnsiPiece{AnsiPiece::Kind::kSwallowed, byte, {}};
    case State::kCsi:
      if (byte >= 0x30 && byte <= 0x3f) {
        if (paramCount_ < kMaxParamBytes) params_[paramCount_++] = static_cast<char>(byte);
        return std::nullopt;
      }
      state_ = State::kGround;
      if (byte >= 0x40 && byte <= 0x7e)
        return AnsiPiece{AnsiPiece::Kind::kCsi, byte, {params_.data(), paramCount_}};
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

// The numbers of a parameter text split at ';', as many as the parameter
// bytes a parser keeps can hold (fields beyond are not read): an empty field
// reads as -1, a number is held at 999, and a field that is no number reads
// as 999. Held in place, since every sequence of a screen is read this way.
class AnsiNumbers {
 public:
  static constexpr size_t kMostFields = AnsiParser::kMaxParamBytes + 1;
  explicit AnsiNumbers(std::string_view params);
  const int* begin() const { return values_.data(); }
  const int* end() const { return values_.data() + count_; }
  size_t size() const { return count_; }
  int operator[](size_t i) const { return values_[i]; }

 private:
  std::array<int, kMostFields> values_;
  size_t count_ = 0;
};
inline AnsiNumbers AnsiParams(std::string_view params) {
  return AnsiNumbers(params);
}
// Parameter i when it is above 0, else the fallback (an absent or 0
// parameter means the default, as terminals read it).
int AnsiParam(std::string_view params, size_t i, int fallback);
// ANSI colour numbers 0-7 (black, red, green, yellow, blue, magenta, cyan,
// white) in PC attribute order, which swaps red and blue; the table is its
// own inverse, so it maps PC colours to ANSI numbers as well.
inline constexpr uint8_t kAnsiPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The PC attribute after a select-graphic-rendition's values.
uint8_t ApplySgr(uint8_t attr, std::span<const int> values);
