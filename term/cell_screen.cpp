/*
 * Draws decoded output into the cell grid. Apply hands each piece to the glyph, control or
 * sequence code, which share the cursor and the colours in force; both carry over from one piece
 * to the next, so a colour sequence affects only what is drawn after it. PutText, FillRow and
 * ScrollUp change cells directly and leave the cursor alone.
 */
#include "term/cell_screen.h"

#include <algorithm>

void CellScreen::Apply(const AnsiPiece& piece) {
  switch (piece.kind) {
    case AnsiPiece::Kind::kGlyphs:
      // Relies on the run holding no byte below 0x20: GlyphRun stops at one, and a count of 0
      // would repeat this loop forever.
      for (std::string_view run = piece.raw; !run.empty();) run.remove_prefix(GlyphRun(run));
      return;
    case AnsiPiece::Kind::kByte:
      Control(piece.byte);
      return;
    case AnsiPiece::Kind::kCsi:
      Csi(piece.byte, piece.params);
      return;
    case AnsiPiece::Kind::kSwallowed:
    case AnsiPiece::Kind::kOverlong:
      return;
  }
}

void CellScreen::Control(uint8_t byte) {
  switch (byte) {
    case 7:
      return;  // the bell is silent on the local screen
    case 8:
      col_ = std::max(1, col_ - 1);
      return;
    case 10:
      LineFeed();
      return;
    case 12:
      Clear();
      return;
    case 13:
      col_ = 1;
      return;
    default:
      Glyph(byte);
  }
}

size_t CellScreen::GlyphRun(std::string_view bytes) {
  // Keeps the write inside the row: at column 78 there is room for 3 glyphs, at column 80 for 1.
  const size_t room = std::min(bytes.size(), static_cast<size_t>(kCols - col_ + 1));
  Cell* cell = &cells_[row_ - 1][col_ - 1];
  size_t n = 0;
  for (; n < room && static_cast<uint8_t>(bytes[n]) >= 0x20; ++n)
    cell[n] = {static_cast<uint8_t>(bytes[n]), attr_};
  col_ += static_cast<int>(n);
  // The wrap comes at once, so the cursor never rests past column 80.
  if (col_ > kCols) {
    col_ = 1;
    LineFeed();
  }
  return n;
}

void CellScreen::LineFeed() {
  if (row_ < kRows) {
    ++row_;
  } else {
    ScrollUp(1, kRows);
  }
}

void CellScreen::Csi(uint8_t final, std::string_view params) {
  auto param = [params](size_t i, int fallback) { return AnsiParam(params, i, fallback); };
  switch (final) {
    case 'H':
    case 'f':
      MoveTo(param(0, 1), param(1, 1));
      break;
    case 'A':
      MoveTo(row_ - param(0, 1), col_);
      break;
    case 'B':
      MoveTo(row_ + param(0, 1), col_);
      break;
    case 'C':
      MoveTo(row_, col_ + param(0, 1));
      break;
    case 'D':
      MoveTo(row_, col_ - param(0, 1));
      break;
    case 'J':
      EraseDisplay(param(0, 0));
      break;
    case 'K':
      EraseLine(param(0, 0));
      break;
    case 'm':
      attr_ = ApplySgr(attr_, AnsiParams(params));
      break;
    case 's':
      saved_ = {row_, col_};
      break;
    case 'u':
      // Without an earlier save the cursor stays put; only the position is restored, not the
      // colours.
      if (saved_) MoveTo(saved_->first, saved_->second);
      break;
    default:
      break;  // anything else (device reports, modes) changes nothing here
  }
}

void CellScreen::EraseDisplay(int mode) {
  if (mode == 2) {
    for (int r = 0; r < textRows_; ++r) cells_[r].fill({' ', attr_});
    row_ = col_ = 1;
    return;
  }
  for (int r = 1; r <= textRows_; ++r)
    for (int c = 1; c <= kCols; ++c) {
      // The cursor's own cell is erased either way: at row 3, column 5, mode 0 blanks from that
      // cell to the end, mode 1 from the top through it.
      bool before = r < row_ || (r == row_ && c < col_);
      if (mode == 0 ? !before : (before || (r == row_ && c == col_)))
        cells_[r - 1][c - 1] = {' ', attr_};
    }
}

void CellScreen::EraseLine(int mode) {
  if (row_ > textRows_) return;
  int from = mode == 0 ? col_ : 1;
  int to = mode == 1 ? col_ : kCols;
  for (int c = from; c <= to; ++c) cells_[row_ - 1][c - 1] = {' ', attr_};
}

void CellScreen::MoveTo(int row, int col) {
  row_ = std::clamp(row, 1, kRows);
  col_ = std::clamp(col, 1, kCols);
}

void CellScreen::Clear(uint8_t attr) {
  for (auto& line : cells_) line.fill({' ', attr});
  row_ = col_ = 1;
}

void CellScreen::ScrollUp(int top, int bottom) {
  // Row `top` is overwritten: with 1 and 25, rows 2 to 25 land on rows 1 to 24.
  std::move(cells_.begin() + top, cells_.begin() + bottom, cells_.begin() + top - 1);
  cells_[bottom - 1].fill({' ', 7});
}

void CellScreen::PutText(int row, int col, std::string_view text, std::optional<uint8_t> attr) {
  for (unsigned char c : text) {
    if (col > kCols) return;
    Cell& cell = cells_[row - 1][col - 1];
    cell.ch = c;
    if (attr) cell.attr = *attr;
    ++col;
  }
}

void CellScreen::FillRow(int row, uint8_t attr) {
  cells_[row - 1].fill({' ', attr});
}

std::string CellScreen::Text(int row, int col, int length) const {
  std::string text;
  for (int c = col; c < col + length && c <= kCols; ++c) text += static_cast<char>(At(row, c).ch);
  return text;
}
