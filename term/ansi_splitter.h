#pragma once
// Output read once into the pieces both pictures of the caller's screen are
// drawn from (the local cell screen and the caller's encoder): runs of
// glyphs, single control bytes, and sequences, each with its bytes as
// written. A sequence cut between two texts is held until it ends; one
// longer than a parser keeps is handed on in pieces of its bytes as they
// come (kOverlong), so that what is held stays bounded.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "term/ansi_parser.h"

class AnsiSplitter {
 public:
  // ESC [ and every parameter byte a parser keeps.
  static constexpr size_t kLongestHeld = AnsiParser::kMaxParamBytes + 2;

  // Calls take(const AnsiPiece&) for each piece `text` completes, in order.
  // A piece's views are valid only during its call.
  template <class Take>
  void Split(std::string_view text, Take&& take);

 private:
  // The glyphs that go in runs: every byte from the blank up but DEL.
  static bool InRun(char byte) {
    auto b = static_cast<uint8_t>(byte);
    return b >= 0x20 && b != 0x7f;
  }

  AnsiParser parser_;
  std::array<char, kLongestHeld + 1> held_{};  // the bytes of the sequence being read
  size_t heldCount_ = 0;
};

template <class Take>
void AnsiSplitter::Split(std::string_view text, Take&& take) {
  size_t at = 0;
  while (at < text.size()) {
    if (parser_.Idle()) {
      size_t end = at;
      while (end < text.size() && InRun(text[end])) ++end;
      if (end > at) {
        take(AnsiPiece{AnsiPiece::Kind::kGlyphs, 0, {}, text.substr(at, end - at)});
        at = end;
        continue;
      }
      auto byte = static_cast<uint8_t>(text[at]);
      if (byte != 27) {
        take(AnsiPiece{AnsiPiece::Kind::kByte, byte, {}, text.substr(at, 1)});
        ++at;
        continue;
      }
    }
    auto byte = static_cast<uint8_t>(text[at++]);
    held_[heldCount_++] = static_cast<char>(byte);
    std::optional<AnsiPiece> piece = parser_.Feed(byte);
    std::string_view held(held_.data(), heldCount_);
    if (piece) {
      heldCount_ = 0;
      piece->raw = held;
      take(*piece);
    } else if (heldCount_ > kLongestHeld) {
      heldCount_ = 0;
      take(AnsiPiece{AnsiPiece::Kind::kOverlong, 0, {}, held});
    }
  }
}
