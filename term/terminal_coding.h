#pragma once
// The shortest bytes that bring a terminal from the picture it shows to the
// one wanted: cursor moves, colour codes and the cells that changed. The
// caller's encoder codes this way for a BBS terminal (CP437, bold for the
// bright colours) and the sysop's local terminal for an ordinary one
// (UTF-8, the bright colours as codes of their own).
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "base/small_text.h"
#include "term/cell_screen.h"

// Two cells a viewer cannot tell apart: the same glyph in the same colours,
// or two blanks on the same background (a blank's foreground never shows).
inline bool LooksAlike(const Cell& a, const Cell& b) {
  return a == b || (a.ch == ' ' && b.ch == ' ' && (a.attr & 0xf0) == (b.attr & 0xf0));
}

struct CellPosition {
  int row, col;  // 1-based
  bool operator==(const CellPosition&) const = default;
};

// A row as a terminal shows it: nothing where the cell is not known.
using KnownRow = std::array<std::optional<Cell>, CellScreen::kCols>;
using CellRow = std::array<Cell, CellScreen::kCols>;

struct TerminalStyle {
  // Bright foregrounds as bold (ESC [ 1 m, off only by a reset), or as the
  // codes 90-97 of their own.
  bool brightAsBold = true;
  // Glyphs as UTF-8 rather than CP437 bytes.
  bool utf8 = false;
  // A row's blank end on black erased (ESC [ K) where that is shorter
  // than the blanks: for terminals that erase in the colours in force.
  bool eraseLines = false;
};

// Where a terminal's cursor stands and the colours in force there, as far
// as they are known, and the codes that change them.
class TerminalCoding {
 public:
  explicit TerminalCoding(TerminalStyle style) : style_(style) {}

  std::optional<CellPosition> at;
  std::optional<uint8_t> attr;

  // Moves the cursor by the shortest way; `row` is what the terminal shows
  // on the row moved to, cells a move may step over by sending them again.
  void MoveTo(CellPosition to, const KnownRow& row, std::string& out);
  void SetColours(uint8_t wanted, std::string& out);
  void Forget() { at = std::nullopt, attr = std::nullopt; }
  // Draws every cell of `want` that `shown` (row `row` of the terminal)
  // does not already show alike, and notes it as shown.
  void DrawRow(int row, KnownRow& shown, const CellRow& want, std::string& out);

 private:
  SmallText HorizontalMove(int from, int to, const KnownRow& row) const;
  SmallText ColourCodes(uint8_t to, std::optional<uint8_t> from) const;
  void Draw(int row, int from, int to, KnownRow& shown, const CellRow& want, std::string& out);
  void EraseRest(int row, int from, KnownRow& shown, const CellRow& want, std::string& out);

  TerminalStyle style_;
};
