#pragma once
// An 80 x 25 text screen of (CP437 byte, PC attribute) cells with a small
// ANSI-BBS interpreter: the picture the sysop sees and the tests read.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "term/ansi_parser.h"

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 7;  // 16 x background + foreground; bit 7 blinks
  bool operator==(const Cell&) const = default;
};

class CellScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  CellScreen() { Clear(); }

  // Interprets one byte of output: a control, part of an escape sequence,
  // or a glyph written at the cursor.
  void Write(uint8_t byte) {
    // Most of any screen is glyphs between sequences: they need no parser.
    if (byte >= 0x20 && parser_.Idle())
      Glyph(byte);
    else
      Interpret(byte);
  }
  void Write(std::string_view bytes) {
    for (unsigned char b : bytes) Write(b);
  }
  // Acts on one piece of output, read by the writer's own splitter: a run of
  // glyphs, a control byte or a sequence (the bytes of one too long to hold
  // change nothing until it ends).
  void Apply(const AnsiPiece& piece);
  // Writes the glyphs that start `bytes`, no further than the end of the
  // cursor's row (where the last one wraps); returns how many. None of them
  // but that wrap moves the cursor to another row.
  size_t GlyphRun(std::string_view bytes);

  int Row() const { return row_; }  // 1-based
  int Col() const { return col_; }
  uint8_t Attr() const { return attr_; }
  void MoveTo(int row, int col);
  // Blanks every cell (light grey on black) and homes the cursor.
  void Clear(uint8_t attr = 7);
  // Moves rows top+1..bottom up one and blanks row bottom.
  void ScrollUp(int top, int bottom);
  // Writes text straight into the cells of a row from a column, clipped at
  // column 80, leaving the cursor; keeps each cell's colour unless given one.
  void PutText(int row, int col, std::string_view text, std::optional<uint8_t> attr = {});
  void FillRow(int row, uint8_t attr);
  // Rows below `rows` belong to a status line: the interpreter's erasures
  // leave them alone (direct writes still reach them).
  void SetTextRows(int rows) { textRows_ = std::clamp(rows, 1, kRows); }

  const Cell& At(int row, int col) const { return cells_[row - 1][col - 1]; }
  const std::array<Cell, kCols>& RowCells(int row) const { return cells_[row - 1]; }
  // True when every cell of both screens holds the same glyph and colours.
  bool SameCells(const CellScreen& other) const {
    return std::memcmp(&cells_, &other.cells_, sizeof cells_) == 0;
  }
  // The glyph bytes of `length` cells from (row, col).
  std::string Text(int row, int col, int length) const;
  std::string RowText(int row) const { return Text(row, 1, kCols); }

 private:
  void Interpret(uint8_t byte) {
    if (std::optional<AnsiPiece> piece = parser_.Feed(byte)) Apply(*piece);
  }
  void Control(uint8_t byte);
  void Glyph(uint8_t byte) {
    cells_[row_ - 1][col_ - 1] = {byte, attr_};
    if (++col_ > kCols) {
      col_ = 1;
      LineFeed();
    }
  }
  void LineFeed();
  void Csi(uint8_t final, std::string_view params);
  void EraseDisplay(int mode);
  void EraseLine(int mode);

  std::array<std::array<Cell, kCols>, kRows> cells_;
  int row_ = 1, col_ = 1;
  int textRows_ = kRows;
  uint8_t attr_ = 7;
  AnsiParser parser_;
  std::optional<std::pair<int, int>> saved_;
};
