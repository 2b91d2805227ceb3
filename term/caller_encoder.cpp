#include "term/caller_encoder.h"

#include <algorithm>
#include <initializer_list>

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

// The glyphs that go on in runs; a control glyph goes alone.
bool IsRunGlyph(uint8_t byte) {
  return IsGlyph(byte) && !IsControlGlyph(byte);
}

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
  while (!text.empty()) {
    // Most of any screen is runs of glyphs between sequences, drawn where
    // the cursor and the colours are known: they need no parser.
    size_t glyphs = 0;
    if (!passing_ && parser_.Idle() && at_ && attr_)
      glyphs = std::find_if_not(text.begin(), text.end(), IsRunGlyph) - text.begin();
    if (glyphs > 0) {
      text.remove_prefix(Glyphs(text.substr(0, glyphs), out));
    } else {
      Byte(static_cast<uint8_t>(text.front()), out);
      text.remove_prefix(1);
    }
  }
}

void CallerEncoder::Byte(uint8_t byte, std::string& out) {
  raw_ += static_cast<char>(byte);
  std::optional<AnsiPiece> piece = parser_.Feed(byte);
  if (piece && !passing_) {
    Piece(*piece, out);
    raw_.clear();
  } else if (piece || raw_.size() > kLongestHeld) {
    // A sequence longer than the parser keeps is none the encoder
    // follows: it goes on as it comes, and is held no longer than this.
    if (!passing_) {
      Sync(out);
      Forget();
    }
    out += raw_;
    raw_.clear();
    passing_ = !piece;
  }
}

void CallerEncoder::Settle(std::string& out) {
  if (at_ && at_ != callerAt_) PlaceCaller(out);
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
    case AnsiPiece::Kind::kSwallowed:
      PassOn(out, false);
      return;
  }
}

void CallerEncoder::Control(uint8_t byte, std::string& out) {
  if (byte == 7) {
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
    at_ = callerAt_ = std::nullopt;
  } else {
    ++at_->col;
    callerAt_ = at_;
    if (IsControlGlyph(byte)) doubtAt_ = callerAt_;
  }
}

// A glyph at a time, as Glyph does it, but with each stretch of cells that
// change sent after one move and in one piece. The last column is left to
// Glyph; returns how many of the run's glyphs were taken.
size_t CallerEncoder::Glyphs(std::string_view run, std::string& out) {
  const uint8_t attr = *attr_;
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
    callerAt_ = Position{at_->row, col};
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
  } else if (final == 'J' && AnsiParam(params, 0, 0) == 2) {
    ClearScreen(out);
  } else if (std::string_view("HfABCD").find(static_cast<char>(final)) != std::string_view::npos) {
    CursorMove(final, params, out);
  } else {
    PassOn(out, false);
  }
}

void CallerEncoder::CursorMove(uint8_t final, std::string_view params, std::string& out) {
  bool absolute = final == 'H' || final == 'f';
  if (!absolute && !at_) {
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
  if (!absolute) Sync(out);
  out += raw_;
  at_ = callerAt_ = std::nullopt;
}

void CallerEncoder::Colours(std::string_view params, std::string& out) {
  AnsiNumbers values(params);
  bool resets = std::any_of(values.begin(), values.end(), [](int v) { return v <= 0; });
  if (PlainColourCodes(values) && (attr_ || resets)) {
    attr_ = ApplySgr(attr_.value_or(7), values);
    return;
  }
  if (attr_) SetCallerAttr(*attr_, out);
  out += raw_;
  attr_ = callerAttr_ = std::nullopt;
}

// Every cell becomes a blank in the colours in force; terminals disagree on
// whether the cursor goes home, so it is forgotten.
void CallerEncoder::ClearScreen(std::string& out) {
  if (!attr_) {
    PassOn(out, false);
    return;
  }
  Sync(out);
  out += "\x1b[2J";
  std::array<std::optional<Cell>, kCols> blanks;
  blanks.fill(Cell{' ', *attr_});
  cells_.fill(blanks);
  cellsKnown_ = true;
  at_ = callerAt_ = std::nullopt;
}

void CallerEncoder::PassOn(std::string& out, bool keepsColours) {
  Sync(out);
  out += raw_;
  std::optional<uint8_t> attr = keepsColours ? attr_ : std::nullopt;
  Forget();
  attr_ = callerAttr_ = attr;
}

void CallerEncoder::Sync(std::string& out) {
  if (attr_ && attr_ != callerAttr_) SetCallerAttr(*attr_, out);
  if (at_ && (at_ != callerAt_ || CallerColumnInDoubt())) PlaceCaller(out);
}

// Where the caller's cursor stands after a control glyph depends on what
// the BBS made of the glyph: whatever is drawn next is placed by an absolute
// position, so that a glyph dropped or widened never shifts the rest of the
// row. A hand-over with nothing more to draw leaves the cursor where it is.
bool CallerEncoder::CallerColumnInDoubt() const {
  return doubtAt_ && callerAt_ == doubtAt_;
}

void CallerEncoder::PlaceCaller(std::string& out) {
  if (CallerColumnInDoubt()) callerAt_.reset();
  doubtAt_.reset();
  MoveCaller(*at_, out);
}

void CallerEncoder::Forget() {
  if (cellsKnown_) {
    cells_.fill({});
    cellsKnown_ = false;
  }
  at_ = callerAt_ = std::nullopt;
  attr_ = callerAttr_ = std::nullopt;
}

void CallerEncoder::MoveCaller(Position to, std::string& out) {
  if (callerAt_ == to) return;
  SmallText absolute = Csi();
  if (to.col > 1) {
    absolute.AddNumber(to.row).Add(';').AddNumber(to.col);
  } else if (to.row > 1) {
    absolute.AddNumber(to.row);
  }
  absolute.Add('H');
  const SmallText* best = &absolute;
  SmallText relative, lineBreaks;
  if (callerAt_) {
    Position from = *callerAt_;
    int down = to.row - from.row;
    if (down != 0) relative = down > 0 ? RelativeMove(down, 'B') : RelativeMove(-down, 'A');
    relative.Add(HorizontalMove(from.col, to.col, to.row));
    if (down > 0 && down <= 3) {
      for (int i = 0; i < down; ++i) lineBreaks.Add("\r\n");
      lineBreaks.Add(HorizontalMove(1, to.col, to.row));
    } else {
      lineBreaks = absolute;
    }
    best = &Shortest({&absolute, &relative, &lineBreaks});
  }
  out += best->View();
  callerAt_ = to;
}

// The shortest way along a row: a relative move, backspaces, a carriage
// return, or the cells in between sent again when the caller would see no
// change in them.
SmallText CallerEncoder::HorizontalMove(int from, int to, int row) const {
  if (from == to) return {};
  if (to < from) {
    SmallText back = RelativeMove(from - to, 'D');
    if (from - to < static_cast<int>(back.size()))
      back = SmallText(std::string_view("\b\b\b\b", from - to));
    SmallText fromStart = SmallText("\r").Add(HorizontalMove(1, to, row));
    return Shortest({&back, &fromStart});
  }
  SmallText forward = RelativeMove(to - from, 'C');
  if (!callerAttr_ || to - from >= static_cast<int>(forward.size())) return forward;
  SmallText again;
  for (int col = from; col < to; ++col) {
    const std::optional<Cell>& cell = CellAt({row, col});
    // Only plain ASCII goes again: another glyph is several bytes to a
    // caller who is sent UTF-8.
    if (!cell || cell->ch < 0x20 || cell->ch > 0x7e ||
        !LooksAlike(*cell, Cell{cell->ch, *callerAttr_}))
      return forward;
    again.Add(static_cast<char>(cell->ch));
  }
  return again;
}

void CallerEncoder::SetCallerAttr(uint8_t attr, std::string& out) {
  if (callerAttr_ == attr) return;
  auto colourCodes = [attr](std::optional<uint8_t> from) {
    SmallText codes = Csi();
    auto add = [&codes](int code) {
      if (codes.size() > 2) codes.Add(';');
      codes.AddNumber(code);
    };
    uint8_t base = from.value_or(7);
    if (!from) add(0);
    if ((attr & 0x08) && !(base & 0x08)) add(1);
    if ((attr & 0x80) && !(base & 0x80)) add(5);
    if ((attr & 0x07) != (base & 0x07)) add(30 + kAnsiPcColour[attr & 0x07]);
    if ((attr & 0x70) != (base & 0x70)) add(40 + kAnsiPcColour[(attr >> 4) & 0x07]);
    return codes.Add('m');
  };
  SmallText fromReset = colourCodes(std::nullopt);
  // Bold and blink are turned off only by a reset.
  bool keepsModes = callerAttr_ && (*callerAttr_ & ~attr & 0x88) == 0;
  SmallText change = keepsModes ? colourCodes(callerAttr_) : fromReset;
  out += Shortest({&fromReset, &change}).View();
  callerAttr_ = attr;
}
