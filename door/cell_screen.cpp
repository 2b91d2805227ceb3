/*
 * Keeps a grid of characters and colour attributes up to date from the bytes sent to a terminal.
 * Write runs each byte through a three-state machine: outside a sequence it acts as a control or
 * glyph, and a finished ESC [ sequence goes to Csi, which moves the cursor, erases or changes
 * colour. Rows and columns count from 1 while the cell array counts from 0, hence the
 * subtractions. PutText and FillRow write cells directly and leave the cursor where it is.
 */
#include "door/cell_screen.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace {
// ANSI colour numbers 0-7 in PC attribute order.
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// What a sequence's parameters may hold: more would be no picture of a
// real screen, only memory, and larger numbers reach past every edge anyway.
constexpr size_t kMaxParamBytes = 32;
constexpr int kMaxParam = 999;

// Gives at least one value: an empty text yields -1, which Sgr takes as a reset and Param as its
// fallback.
std::vector<int> SplitParams(const std::string& params) {
  std::vector<int> values;
  size_t start = 0;
  while (true) {
    size_t end = params.find(';', start);
    std::string_view field(params.data() + start,
                           (end == std::string::npos ? params.size() : end) - start);
    int value = -1;  // an empty field
    if (!field.empty() &&
        std::from_chars(field.data(), field.data() + field.size(), value).ec != std::errc())
      value = kMaxParam;  // too large for an int
    values.push_back(std::min(value, kMaxParam));
    if (end == std::string::npos) return values;
    start = end + 1;
  }
}
}  // namespace

void CellScreen::Write(std::string_view bytes) {
  for (unsigned char b : bytes) Write(b);
}

void CellScreen::Write(uint8_t byte) {
  switch (state_) {
    case State::kEscape:
      // ESC before any byte other than [ is dropped together with that byte.
      state_ = byte == '[' ? State::kCsi : State::kGround;
      params_.clear();
      return;
    case State::kCsi:
      if (byte >= 0x30 && byte <= 0x3f) {
        // Bytes over the limit are still consumed, so they do not show up as glyphs.
        if (params_.size() < kMaxParamBytes) params_ += static_cast<char>(byte);
      } else {
        // A byte outside the final range, even a line feed, ends the sequence and is lost with it.
        if (byte >= 0x40 && byte <= 0x7e) Csi(byte);
        state_ = State::kGround;
      }
      return;
    case State::kGround:
      break;
  }
  switch (byte) {
    case 7:
      return;  // the bell is silent on the local screen
    case 8:
      col_ = std::max(1, col_ - 1);
      return;
    // Moves down without changing the column; only 13 returns to column 1.
    case 10:
      LineFeed();
      return;
    case 12:
      Clear();
      return;
    case 13:
      col_ = 1;
      return;
    case 27:
      state_ = State::kEscape;
      return;
    default:
      Glyph(byte);
  }
}

void CellScreen::Glyph(uint8_t byte) {
  cells_[row_ - 1][col_ - 1] = {byte, attr_};
  // Wraps as soon as the last column is written, so a glyph in the bottom right cell scrolls the
  // screen at once.
  if (++col_ > kCols) {
    col_ = 1;
    LineFeed();
  }
}

void CellScreen::LineFeed() {
  if (row_ < kRows) {
    ++row_;
  } else {
    ScrollUp(1, kRows);
  }
}

int CellScreen::Param(size_t i, int fallback) const {
  std::vector<int> values = SplitParams(params_);
  // A 0 also takes the fallback, so ESC [ 0 A moves up one row.
  return (i < values.size() && values[i] > 0) ? values[i] : fallback;
}

void CellScreen::Csi(uint8_t final) {
  switch (final) {
    case 'H':
    case 'f':
      MoveTo(Param(0, 1), Param(1, 1));
      break;
    case 'A':
      MoveTo(row_ - Param(0, 1), col_);
      break;
    case 'B':
      MoveTo(row_ + Param(0, 1), col_);
      break;
    case 'C':
      MoveTo(row_, col_ + Param(0, 1));
      break;
    case 'D':
      MoveTo(row_, col_ - Param(0, 1));
      break;
    case 'J':
      EraseDisplay(Param(0, 0));
      break;
    case 'K':
      EraseLine(Param(0, 0));
      break;
    case 'm':
      Sgr();
      break;
    case 's':
      saved_ = {row_, col_};
      break;
    case 'u':
      // Without an earlier save the cursor stays put. A saved position can be restored repeatedly.
      if (saved_) MoveTo(saved_->first, saved_->second);
      break;
    default:
      break;  // anything else (device reports, modes) changes nothing here
  }
}

void CellScreen::Sgr() {
  for (int value : SplitParams(params_)) {
    if (value <= 0) {
      attr_ = 7;
    } else if (value == 1) {
      attr_ |= 0x08;
    } else if (value == 5) {
      attr_ |= 0x80;
    } else if (value == 22) {
      attr_ &= ~0x08;
    } else if (value == 25) {
      attr_ &= 0x7f;
    } else if (value >= 30 && value <= 37) {
      // Keeps blink, background and brightness, so bright followed by red stays bright: 0x0f
      // becomes 0x0c.
      attr_ = (attr_ & 0xf8) | kAnsiToPc[value - 30];
    } else if (value >= 40 && value <= 47) {
      attr_ = (attr_ & 0x8f) | (kAnsiToPc[value - 40] << 4);
    }
  }
}

// Mode 2 clears the text rows and homes the cursor. Mode 0 clears from the cursor to the end, and
// other values clear from the start through the cursor; neither moves it. Rows below textRows_ are
// left alone.
void CellScreen::EraseDisplay(int mode) {
  if (mode == 2) {
    for (int r = 0; r < textRows_; ++r) cells_[r].fill({' ', attr_});
    row_ = col_ = 1;
    return;
  }
  for (int r = 1; r <= textRows_; ++r)
    for (int c = 1; c <= kCols; ++c) {
      bool before = r < row_ || (r == row_ && c < col_);
      if (mode == 0 ? !before : (before || (r == row_ && c == col_)))
        cells_[r - 1][c - 1] = {' ', attr_};
    }
}

void CellScreen::EraseLine(int mode) {
  if (row_ > textRows_) return;
  // Mode 0 runs from the cursor to the edge, mode 1 from the edge to the cursor, and other values
  // take the whole row.
  int from = mode == 0 ? col_ : 1;
  int to = mode == 1 ? col_ : kCols;
  for (int c = from; c <= to; ++c) cells_[row_ - 1][c - 1] = {' ', attr_};
}

void CellScreen::MoveTo(int row, int col) {
  row_ = std::clamp(row, 1, kRows);
  col_ = std::clamp(col, 1, kCols);
}

// Covers the whole grid, rows beyond textRows_ included, and does not change the current
// attribute.
void CellScreen::Clear(uint8_t attr) {
  for (auto& line : cells_) line.fill({' ', attr});
  row_ = col_ = 1;
}

// Both rows count from 1 and are included. ScrollUp(1, 3) copies rows 2 and 3 onto 1 and 2, then
// blanks row 3 in attribute 7, not the current one.
void CellScreen::ScrollUp(int top, int bottom) {
  std::move(cells_.begin() + top, cells_.begin() + bottom, cells_.begin() + top - 1);
  cells_[bottom - 1].fill({' ', 7});
}

// Text past the right edge is cut off, not wrapped. Without attr the cells keep their colours. Row
// and column are not clamped, so they must lie on the grid.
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

// Returns fewer than length characters when the range runs over the right edge.
std::string CellScreen::Text(int row, int col, int length) const {
  std::string text;
  for (int c = col; c < col + length && c <= kCols; ++c) text += static_cast<char>(At(row, c).ch);
  return text;
}
