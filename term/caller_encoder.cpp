#include "term/caller_encoder.h"

#include <algorithm>

#include "term/ansi_parser.h"

namespace {

bool IsGlyph(uint8_t byte) {
  return (byte >= 3 && byte <= 6) || (byte >= 32 && byte != 127);
}

// A glyph drawn from a control byte (the card suits): a BBS between the door
// and the caller may translate it to nothing or to something else.
bool IsControlGlyph(uint8_t byte) {
  return byte < 32 || byte == 127;
}

// Parameters the encoder follows: digits and ';', no number of more than
// four digits (terminals disagree on what a huge count means).
bool PlainParams(std::string_view params) {
  size_t run = 0;
  for (char c : params) {
    if (c == ';') {
      run = 0;
    } else if (c < '0' || c > '9' || ++run > 4) {
      return false;
    }
  }
  return true;
}

// Colour codes every ANSI terminal reads the same way: reset, bold, blink,
// the eight foregrounds and the eight backgrounds.
bool PlainColourCodes(const AnsiNumbers& values) {
  return std::all_of(values.begin(), values.end(), [](int v) {
    return v <= 1 || v == 5 || (v >= 30 && v <= 37) || (v >= 40 && v <= 47);
  });
}

}  // namespace

void CallerEncoder::Encode(std::string_view text, std::string& out) {
  splitter_.Split(text, [&](const AnsiPiece& piece) { Take(piece, out); });
}

void CallerEncoder::Take(const AnsiPiece& piece, std::string& out) {
  raw_ = piece.raw;
  if (piece.kind == AnsiPiece::Kind::kOverlong) {
    // A sequence longer than the parser keeps is none the encoder
    // follows: it goes on as it comes.
    if (!passing_) {
      Sync(out);
      Forget();
    }
    out += raw_;
    passing_ = true;
  } else if (passing_) {
    out += raw_;  // the end of the sequence going on
    passing_ = false;
  } else {
    Piece(piece, out);
  }
}

void CallerEncoder::Settle(std::string& out, bool alone) {
  Resolve(out);
  if (!alone && out.empty()) return;
  if (at_ && at_ != coding_.at) PlaceCaller(out);
  if (attr_) SetCallerAttr(*attr_, out);
}

void CallerEncoder::Piece(const AnsiPiece& piece, std::string& out) {
  switch (piece.kind) {
    case AnsiPiece::Kind::kByte:
      if (IsGlyph(piece.byte))
        Glyph(piece.byte, out);
      else
        Control(piece.byte, out);
      return;
    case AnsiPiece::Kind::kCsi:
      Sequence(piece.byte, piece.params, out);
      return;
    case AnsiPiece::Kind::kGlyphs:
      GlyphRun(piece.raw, out);
      return;
    case AnsiPiece::Kind::kSwallowed:
    case AnsiPiece::Kind::kOverlong:
      PassOn(out, false);
      return;
  }
}

// Most of any screen is runs of glyphs between sequences: drawn where the
// cursor and the colours are known, they go in stretches; elsewhere they go
// on as they came, since they may wrap and scroll the screen.
void CallerEncoder::GlyphRun(std::string_view run, std::string& out) {
  while (!run.empty() && at_ && attr_) run.remove_prefix(Glyphs(run, out));
  if (run.empty()) return;
  raw_ = run;
  PassOn(out, true);
}

void CallerEncoder::Control(uint8_t byte, std::string& out) {
  if (byte == 7) {
    Resolve(out);
    out += '\a';  // rings where it stood among the changes
  } else if (byte == 8 && at_) {
    at_->col = std::max(1, at_->col - 1);
  } else if (byte == 13 && at_) {
    at_->col = 1;
  } else if (byte == 10 && at_ && at_->row < kRows) {
    ++at_->row;
  } else {
    // A scroll, a form feed, a move from where the cursor is not known:
    // none of them touches the colours. Any other control might.
    bool keepsColours = byte == 8 || byte == 10 || byte == 12 || byte == 13;
    PassOn(out, keepsColours);
  }
}

void CallerEncoder::Glyph(uint8_t byte, std::string& out) {
  if (redrawing_ && at_ && attr_ && at_->col < kCols) {
    drawn_[at_->row - 1][at_->col - 1] = Cell{byte, *attr_};
    ++at_->col;
    return;
  }
  if (!at_ || !attr_) {
    PassOn(out, true);  // it may wrap and scroll the screen
    return;
  }
  Cell cell{byte, *attr_};
  std::optional<Cell>& known = CellAt(*at_);
  // A glyph in the last column leaves the cursor where terminals disagree:
  // it is always sent, and the cursor is forgotten.
  bool lastColumn = at_->col == kCols;
  if (!lastColumn && known && LooksAlike(*known, cell)) {
    ++at_->col;
    return;
  }
  Sync(out);
  out += static_cast<char>(byte);
  known = cell;
  cellsKnown_ = true;
  if (lastColumn) {
    at_ = coding_.at = std::nullopt;
  } else {
    ++at_->col;
    coding_.at = at_;
    if (IsControlGlyph(byte)) doubtAt_ = coding_.at;
  }
}

// A glyph at a time, as Glyph does it, but with each stretch of cells that
// change sent after one move and in one piece. The last column is left to
// Glyph; returns how many of the run's glyphs were taken.
size_t CallerEncoder::Glyphs(std::string_view run, std::string& out) {
  const uint8_t attr = *attr_;
  if (redrawing_) {
    size_t fits = std::min(run.size(), static_cast<size_t>(kCols - at_->col));
    CellRow& drawn = drawn_[at_->row - 1];
    for (size_t i = 0; i < fits; ++i)
      drawn[at_->col - 1 + i] = Cell{static_cast<uint8_t>(run[i]), attr};
    at_->col += static_cast<int>(fits);
    if (fits == run.size()) return fits;
    Glyph(static_cast<uint8_t>(run[fits]), out);
    return fits + 1;
  }
  std::array<std::optional<Cell>, kCols>& row = cells_[at_->row - 1];
  int col = at_->col;
  size_t i = 0;
  auto unchanged = [&] {
    const std::optional<Cell>& known = row[col - 1];
    return known && LooksAlike(*known, Cell{static_cast<uint8_t>(run[i]), attr});
  };
  while (i < run.size() && col < kCols) {
    if (unchanged()) {
      ++i, ++col;
      continue;
    }
    at_->col = col;
    Sync(out);
    size_t start = i;
    for (; i < run.size() && col < kCols && !unchanged(); ++i, ++col)
      row[col - 1] = Cell{static_cast<uint8_t>(run[i]), attr};
    out += run.substr(start, i - start);
    cellsKnown_ = true;
    coding_.at = Position{at_->row, col};
  }
  at_->col = col;
  if (i == run.size()) return i;
  Glyph(static_cast<uint8_t>(run[i]), out);
  return i + 1;
}

void CallerEncoder::Sequence(uint8_t final, std::string_view params, std::string& out) {
  if (!PlainParams(params)) {
    PassOn(out, false);
  } else if (final == 'm') {
    Colours(params, out);
  } else if (final == 'J' && AnsiParam(params, 0, 0) == 2 && attr_) {
    ClearScreen();  // a clear in colours not known goes on as it comes
  } else if (std::string_view("HfABCD").find(static_cast<char>(final)) != std::string_view::npos) {
    CursorMove(final, params, out);
  } else {
    PassOn(out, false);
  }
}

void CallerEncoder::CursorMove(uint8_t final, std::string_view params, std::string& out) {
  bool absolute = final == 'H' || final == 'f';
  if (!absolute && !at_) {
    Resolve(out);
    out += raw_;  // the output and the caller move alike from where neither is known
    return;
  }
  int n = AnsiParam(params, 0, 1);
  Position to = absolute ? Position{n, AnsiParam(params, 1, 1)} : *at_;
  if (final == 'A') to.row -= n;
  if (final == 'B') to.row += n;
  if (final == 'C') to.col += n;
  if (final == 'D') to.col -= n;
  to = {std::max(to.row, 1), std::clamp(to.col, 1, kCols)};
  if (to.row <= kRows) {
    at_ = to;
    return;
  }
  // Onto the rows below: where the cursor lands depends on the terminal.
  Resolve(out);
  if (!absolute) Sync(out);
  out += raw_;
  at_ = coding_.at = std::nullopt;
}

void CallerEncoder::Colours(std::string_view params, std::string& out) {
  AnsiNumbers values(params);
  bool resets = std::any_of(values.begin(), values.end(), [](int v) { return v <= 0; });
  if (PlainColourCodes(values) && (attr_ || resets)) {
    attr_ = ApplySgr(attr_.value_or(7), values);
    return;
  }
  Resolve(out);
  if (attr_) SetCallerAttr(*attr_, out);
  out += raw_;
  attr_ = coding_.attr = std::nullopt;
}

// Every cell becomes a blank in the colours in force, on the screen the
// output draws; the caller is sent what changes once that screen is drawn.
// Terminals disagree on whether the cursor goes home, so it is forgotten.
void CallerEncoder::ClearScreen() {
  redrawing_ = true;
  clearAttr_ = *attr_;
  CellRow blanks;
  blanks.fill(Cell{' ', clearAttr_});
  drawn_.fill(blanks);
  at_ = std::nullopt;
}

// The caller is sent the least of two ways to the screen drawn since the
// clear: the changes over what it shows, or the clear and then the screen.
// Only the clear will do while the cursor stands where the terminal's clear
// left it, or while the rows below those followed may show something.
void CallerEncoder::Resolve(std::string& out) {
  if (!redrawing_) return;
  redrawing_ = false;
  cellsKnown_ = true;
  const TerminalCoding start = coding_;
  const bool canChange = at_ && belowBlank_;
  std::string changes;
  if (canChange) {
    for (int row = 1; row <= kRows; ++row)
      coding_.DrawRow(row, cells_[row - 1], drawn_[row - 1], changes);
    if (changes.size() <= LeastByClearing(changes.size())) {
      out += changes;
      return;
    }
  }
  TerminalCoding clearing = start;
  std::string cleared;
  clearing.SetColours(clearAttr_, cleared);
  cleared += "\x1b[2J";
  clearing.at = std::nullopt;
  KnownRow blanks;
  blanks.fill(Cell{' ', clearAttr_});
  std::array<KnownRow, kRows> fromBlank;
  fromBlank.fill(blanks);
  for (int row = 1; row <= kRows; ++row)
    clearing.DrawRow(row, fromBlank[row - 1], drawn_[row - 1], cleared);
  if (canChange && changes.size() <= cleared.size()) {
    out += changes;  // the caller's cells and cursor are already as the changes leave them
    return;
  }
  out += cleared;
  coding_ = clearing;
  cells_ = fromBlank;
  belowBlank_ = true;
}

// The clear costs at least its code and every cell that is no blank. Counted
// only for changes that could cost more: a screen drawn again unchanged, the
// commonest redraw, needs no count.
size_t CallerEncoder::LeastByClearing(size_t changes) const {
  size_t least = 4;
  if (changes <= least) return least;
  for (const CellRow& row : drawn_)
    for (const Cell& cell : row) least += cell.ch != ' ' || cell.attr != clearAttr_;
  return least;
}

void CallerEncoder::PassOn(std::string& out, bool keepsColours) {
  Sync(out);
  out += raw_;
  std::optional<uint8_t> attr = keepsColours ? attr_ : std::nullopt;
  Forget();
  attr_ = coding_.attr = attr;
}

void CallerEncoder::Sync(std::string& out) {
  Resolve(out);
  if (attr_ && attr_ != coding_.attr) SetCallerAttr(*attr_, out);
  if (at_ && (at_ != coding_.at || CallerColumnInDoubt())) PlaceCaller(out);
}

// Where the caller's cursor stands after a control glyph depends on what
// the BBS made of the glyph: whatever is drawn next is placed by an absolute
// position, so that a glyph dropped or widened never shifts the rest of the
// row. A hand-over with nothing more to draw leaves the cursor where it is.
bool CallerEncoder::CallerColumnInDoubt() const {
  return doubtAt_ && coding_.at == doubtAt_;
}

void CallerEncoder::PlaceCaller(std::string& out) {
  if (CallerColumnInDoubt()) coding_.at.reset();
  doubtAt_.reset();
  MoveCaller(*at_, out);
}

void CallerEncoder::Forget() {
  if (cellsKnown_) {
    cells_.fill({});
    cellsKnown_ = false;
  }
  at_ = coding_.at = std::nullopt;
  attr_ = coding_.attr = std::nullopt;
  belowBlank_ = false;
}
