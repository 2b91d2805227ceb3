#pragma once
// The caller's line, re-encoded. The encoder keeps a model of the caller's
// screen (cells, cursor, colours) and turns the door's output into the bytes
// that change that screen and nothing else: no cursor move to where the
// cursor stands, no colour code that sets the colours in force, no glyph over
// one that looks the same. What it cannot follow exactly on every terminal
// (a sequence it does not model, a write into column 80, a scroll, a line
// feed onto the last rows) goes on as it is, after which the encoder forgets
// what it knew until the output tells it again. Bells and every changed cell
// keep their order; cursor moves wait until something is drawn, or until
// the output is handed to the link (`Settle`).
//
// A clear is a change like any other: the screen drawn after it is held
// until the output is handed over (or something must go out first: a bell,
// a sequence the encoder does not follow), and the caller is then sent the
// least that turns what it shows into that screen, which is the clear
// itself and the new screen only when that is shorter.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "term/ansi_parser.h"
#include "term/ansi_splitter.h"
#include "term/cell_screen.h"
#include "term/terminal_coding.h"

class CallerEncoder {
 public:
  // Appends to `out` what brings the caller's screen to where `text` takes it.
  void Encode(std::string_view text, std::string& out);
  // The same for one piece of output, read by the writer's own splitter.
  void Take(const AnsiPiece& piece, std::string& out);
  // Before a hand-over to the link: the caller's cursor and colours are
  // brought to where the output has left them, so the caller sees the cursor
  // where it belongs and whatever comes next (a key echoed by the caller's
  // own terminal, the BBS after the call) comes in the colours it would have.
  // Unless `alone`, they wait for the next hand-over when `out` holds
  // nothing else to send: a move is not worth a write of its own.
  void Settle(std::string& out, bool alone = true);

 private:
  // The rows whose every change the encoder follows; a line feed or a move
  // onto the rows below (the status row, or beyond a 24-row terminal's
  // bottom) is passed on.
  static constexpr int kRows = 24;
  static constexpr int kCols = CellScreen::kCols;
  using Position = CellPosition;

  void Piece(const AnsiPiece& piece, std::string& out);
  void GlyphRun(std::string_view run, std::string& out);
  void Control(uint8_t byte, std::string& out);
  void Glyph(uint8_t byte, std::string& out);
  size_t Glyphs(std::string_view run, std::string& out);
  void Sequence(uint8_t final, std::string_view params, std::string& out);
  void CursorMove(uint8_t final, std::string_view params, std::string& out);
  void Colours(std::string_view params, std::string& out);
  void ClearScreen();
  // Sends what turns the caller's screen into the one drawn since a clear.
  void Resolve(std::string& out);
  // What the clear and the screen after it cost at the least, or a bound
  // under it when `changes` bytes are already no more than that.
  size_t LeastByClearing(size_t changes) const;
  // Sends the piece as it came, after the caller's cursor and colours are
  // brought to where the output had them; afterwards nothing is known but,
  // when the piece cannot change them, the colours.
  void PassOn(std::string& out, bool keepsColours);
  void Sync(std::string& out);
  bool CallerColumnInDoubt() const;
  void PlaceCaller(std::string& out);
  void MoveCaller(Position to, std::string& out) { coding_.MoveTo(to, cells_[to.row - 1], out); }
  void SetCallerAttr(uint8_t attr, std::string& out) { coding_.SetColours(attr, out); }
  void Forget();

  std::optional<Cell>& CellAt(Position p) { return cells_[p.row - 1][p.col - 1]; }
  const std::optional<Cell>& CellAt(Position p) const { return cells_[p.row - 1][p.col - 1]; }

  AnsiSplitter splitter_;  // Encode's own reading of the output
  std::string_view raw_;   // the bytes of the piece being encoded
  bool passing_ = false;   // a sequence too long to follow is going on as it comes
  // The caller's screen as it shows it.
  std::array<KnownRow, kRows> cells_{};
  bool cellsKnown_ = false;          // false: every cell is unknown
  std::optional<Position> at_;       // where the output has put the cursor
  std::optional<uint8_t> attr_;      // the colours the output has set
  std::optional<Position> doubtAt_;  // after a control glyph, if the BBS drew it
  // Where the caller's cursor stands, and the colours in force there.
  TerminalCoding coding_{TerminalStyle{.brightAsBold = true, .utf8 = false, .eraseLines = true}};
  // Since a clear: the screen the output has drawn, not yet sent.
  bool redrawing_ = false;
  std::array<CellRow, kRows> drawn_;
  uint8_t clearAttr_ = 7;  // the colours the clear blanked the screen in
  // The caller's rows below those followed are blank: a clear was sent and
  // nothing the encoder does not follow has gone on since.
  bool belowBlank_ = false;
};
