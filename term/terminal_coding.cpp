#include "term/terminal_coding.h"

#include <algorithm>
#include <initializer_list>

#include "term/ansi_parser.h"
#include "term/cp437.h"

namespace {

// ESC [, for the parameters and the final byte to follow.
SmallText Csi() {
  return SmallText("\x1b[");
}

// A relative move of n: the parameter is left out for 1.
SmallText RelativeMove(int n, char final) {
  SmallText move = Csi();
  if (n != 1) move.AddNumber(n);
  return move.Add(final);
}

const SmallText& Shortest(std::initializer_list<const SmallText*> options) {
  return **std::min_element(
      options.begin(), options.end(),
      [](const SmallText* a, const SmallText* b) { return a->size() < b->size(); });
}

bool IsBlankOnBlack(const Cell& cell) {
  return cell.ch == ' ' && (cell.attr & 0xf0) == 0;
}

bool Shows(const std::optional<Cell>& shown, const Cell& want) {
  return shown && LooksAlike(*shown, want);
}

}  // namespace

void TerminalCoding::MoveTo(CellPosition to, const KnownRow& row, std::string& out) {
  if (at == to) return;
  SmallText absolute = Csi();
  if (to.col > 1) {
    absolute.AddNumber(to.row).Add(';').AddNumber(to.col);
  } else if (to.row > 1) {
    absolute.AddNumber(to.row);
  }
  absolute.Add('H');
  const SmallText* best = &absolute;
  SmallText relative, lineBreaks;
  if (at) {
    CellPosition from = *at;
    int down = to.row - from.row;
    if (down != 0) relative = down > 0 ? RelativeMove(down, 'B') : RelativeMove(-down, 'A');
    relative.Add(HorizontalMove(from.col, to.col, row));
    if (down > 0 && down <= 3) {
      for (int i = 0; i < down; ++i) lineBreaks.Add("\r\n");
      lineBreaks.Add(HorizontalMove(1, to.col, row));
    } else {
      lineBreaks = absolute;
    }
    best = &Shortest({&absolute, &relative, &lineBreaks});
  }
  out += best->View();
  at = to;
}

// The shortest way along a row: a relative move, backspaces, a carriage
// return, or the cells in between sent again when the terminal would show
// no change in them.
SmallText TerminalCoding::HorizontalMove(int from, int to, const KnownRow& row) const {
  if (from == to) return {};
  if (to < from) {
    SmallText back = RelativeMove(from - to, 'D');
    if (from - to < static_cast<int>(back.size()))
      back = SmallText(std::string_view("\b\b\b\b", from - to));
    SmallText fromStart = SmallText("\r").Add(HorizontalMove(1, to, row));
    return Shortest({&back, &fromStart});
  }
  SmallText forward = RelativeMove(to - from, 'C');
  if (!attr || to - from >= static_cast<int>(forward.size())) return forward;
  SmallText again;
  for (int col = from; col < to; ++col) {
    const std::optional<Cell>& cell = row[col - 1];
    // Only plain ASCII goes again: another glyph may be several bytes.
    if (!cell || cell->ch < 0x20 || cell->ch > 0x7e || !LooksAlike(*cell, Cell{cell->ch, *attr}))
      return forward;
    again.Add(static_cast<char>(cell->ch));
  }
  return again;
}

SmallText TerminalCoding::ColourCodes(uint8_t to, std::optional<uint8_t> from) const {
  SmallText codes = Csi();
  auto add = [&codes](int code) {
    if (codes.size() > 2) codes.Add(';');
    codes.AddNumber(code);
  };
  uint8_t base = from.value_or(7);
  if (!from) add(0);
  if (style_.brightAsBold) {
    if ((to & 0x08) && !(base & 0x08)) add(1);
    if ((to & 0x80) && !(base & 0x80)) add(5);
    if ((to & 0x07) != (base & 0x07)) add(30 + kAnsiPcColour[to & 0x07]);
  } else {
    if ((to & 0x80) != (base & 0x80)) add(to & 0x80 ? 5 : 25);
    if ((to & 0x0f) != (base & 0x0f)) add((to & 0x08 ? 90 : 30) + kAnsiPcColour[to & 0x07]);
  }
  if ((to & 0x70) != (base & 0x70)) add(40 + kAnsiPcColour[(to >> 4) & 0x07]);
  return codes.Add('m');
}

void TerminalCoding::SetColours(uint8_t wanted, std::string& out) {
  if (attr == wanted) return;
  SmallText fromReset = ColourCodes(wanted, std::nullopt);
  // Bold and blink are turned off only by a reset, where bright is bold.
  bool keepsModes = attr && (!style_.brightAsBold || (*attr & ~wanted & 0x88) == 0);
  SmallText change = keepsModes ? ColourCodes(wanted, attr) : fromReset;
  out += Shortest({&fromReset, &change}).View();
  attr = wanted;
}

// The changed cells drawn, or the row erased from the start of one of its
// runs of blanks and what follows drawn again: whichever is shortest.
void TerminalCoding::DrawRow(int row, KnownRow& shown, const CellRow& want, std::string& out) {
  int last = 0;  // the last cell to change
  for (int col = CellScreen::kCols; col >= 1 && last == 0; --col)
    if (!Shows(shown[col - 1], want[col - 1])) last = col;
  if (last == 0) return;
  // An erase helps only where a blank on black replaces something else.
  bool erasable = false;
  for (int col = 1; col <= last && !erasable; ++col)
    erasable = IsBlankOnBlack(want[col - 1]) && !Shows(shown[col - 1], want[col - 1]);
  if (!style_.eraseLines || !erasable) {
    Draw(row, 1, last, shown, want, out);
    return;
  }
  TerminalCoding best = *this;
  KnownRow bestRow = shown;
  std::string bestOut;
  best.Draw(row, 1, last, bestRow, want, bestOut);
  for (int from = 1; from <= last; ++from) {
    if (!IsBlankOnBlack(want[from - 1]) || (from > 1 && IsBlankOnBlack(want[from - 2]))) continue;
    TerminalCoding erasing = *this;
    KnownRow erased = shown;
    std::string byErasing;
    erasing.Draw(row, 1, from - 1, erased, want, byErasing);
    erasing.EraseRest(row, from, erased, want, byErasing);
    erasing.Draw(row, from, CellScreen::kCols, erased, want, byErasing);
    if (byErasing.size() < bestOut.size()) {
      best = erasing;
      bestRow = erased;
      bestOut = std::move(byErasing);
    }
  }
  out += bestOut;
  *this = best;
  shown = bestRow;
}

// Cells from..to of the row, each stretch that changes after one move.
void TerminalCoding::Draw(int row, int from, int to, KnownRow& shown, const CellRow& want,
                          std::string& out) {
  for (int col = from; col <= to; ++col) {
    const Cell& cell = want[col - 1];
    if (Shows(shown[col - 1], cell)) continue;
    SetColours(cell.attr, out);
    MoveTo({row, col}, shown, out);
    if (style_.utf8)
      out += Cp437Glyph(cell.ch);
    else
      out += static_cast<char>(cell.ch);
    shown[col - 1] = cell;
    // A glyph in the last column leaves the cursor where terminals disagree.
    if (col == CellScreen::kCols)
      at = std::nullopt;
    else
      at = CellPosition{row, col + 1};
  }
}

void TerminalCoding::EraseRest(int row, int from, KnownRow& shown, const CellRow& want,
                               std::string& out) {
  bool needed = false;
  for (int col = from; col <= CellScreen::kCols && !needed; ++col)
    needed = !Shows(shown[col - 1], want[col - 1]);
  if (!needed) return;
  if (!attr || (*attr & 0xf0) != 0) SetColours(want[from - 1].attr, out);
  MoveTo({row, from}, shown, out);
  out += "\x1b[K";
  for (int col = from; col <= CellScreen::kCols; ++col) shown[col - 1] = Cell{' ', *attr};
}
