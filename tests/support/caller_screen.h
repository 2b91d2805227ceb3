#pragma once
// Comparing two pictures of the caller's screen as the caller sees them:
// every cell (a blank's foreground never shows), the cursor, and the colours
// in force for whatever comes next. Header-only, so the fuzz targets use it
// without the test framework.
#include <string>

#include "term/caller_encoder.h"
#include "term/cell_screen.h"

// Where two pictures of the caller's screen differ; empty when they do not.
inline std::string CallerScreenDifference(const CellScreen& want, const CellScreen& got) {
  auto at = [](int row, int col) {
    return "(" + std::to_string(row) + ", " + std::to_string(col) + ")";
  };
  const bool identical = want.SameCells(got);
  for (int row = 1; row <= CellScreen::kRows && !identical; ++row) {
    for (int col = 1; col <= CellScreen::kCols; ++col) {
      const Cell &a = want.At(row, col), &b = got.At(row, col);
      if (!LooksAlike(a, b))
        return "cell " + at(row, col) + ": " + std::to_string(a.ch) + "/" + std::to_string(a.attr) +
               " wanted, " + std::to_string(b.ch) + "/" + std::to_string(b.attr) + " drawn";
    }
  }
  if (want.Row() != got.Row() || want.Col() != got.Col())
    return "cursor at " + at(got.Row(), got.Col()) + ", wanted at " + at(want.Row(), want.Col());
  if (want.Attr() != got.Attr())
    return "colours " + std::to_string(got.Attr()) + " in force, wanted " +
           std::to_string(want.Attr());
  return {};
}

// The caller's screen drawn twice: from the door's own output, and from what
// an encoder makes of it, handed over in the same pieces.
struct EncodedCaller {
  // Hands one piece over; the difference it leaves (empty when none).
  std::string HandOver(std::string_view text) {
    described.Write(text);
    std::string out;
    encoder.Encode(text, out);
    encoder.Settle(out);
    encoded.Write(out);
    bytes += out;
    return CallerScreenDifference(described, encoded);
  }
  CellScreen described, encoded;
  CallerEncoder encoder;
  std::string bytes;  // everything the encoder sent
};
