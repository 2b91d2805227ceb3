#pragma once
// How a caller's ANSI-BBS terminal splits output into pieces: single bytes
// (glyphs and controls), ESC [ sequences, and broken sequences it swallows.
// The cell screen acts on these pieces; the caller's encoder re-encodes them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct AnsiPiece {
  enum class Kind {
    kByte,       // a glyph or a control byte outside any sequence
    kCsi,        // ESC [ parameters final
    kSwallowed,  // ESC and a byte other than [, or a sequence cut by a stray byte
  };
  Kind kind;
  uint8_t byte;             // kByte: the byte; kCsi: the final byte
  std::string_view params;  // kCsi: the parameter bytes kept, valid until the next Feed
};

class AnsiParser {
 public:
  // A sequence's parameter bytes beyond these are read past, not kept.
  static constexpr size_t kMaxParamBytes = 32;

  // Takes one byte; the piece it completes, or nothing while a sequence runs.
  std::optional<AnsiPiece> Feed(uint8_t byte);

 private:
  enum class State { kGround, kEscape, kCsi };
  State state_ = State::kGround;
  std::string params_;
};

// The numbers of a parameter text split at ';': an empty field reads as -1,
// a number is held at 999, and a field that is no number reads as 999.
std::vector<int> AnsiParams(std::string_view params);
// Parameter i when it is above 0, else the fallback (an absent or 0
// parameter means the default, as terminals read it).
int AnsiParam(std::string_view params, size_t i, int fallback);
// ANSI colour numbers 0-7 (black, red, green, yellow, blue, magenta, cyan,
// white) in PC attribute order, which swaps red and blue; the table is its
// own inverse, so it maps PC colours to ANSI numbers as well.
inline constexpr uint8_t kAnsiPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The PC attribute after a select-graphic-rendition's values.
uint8_t ApplySgr(uint8_t attr, const std::vector<int>& values);
