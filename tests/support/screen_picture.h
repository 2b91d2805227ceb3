#pragma once
// Pictures of the game's screens as the caller sees them, for the README:
// the caller's side of a whole call on fakes, drawn by the cell screen.
#include <string>
#include <string_view>

#include "term/cell_screen.h"

// The caller's screen when a new player named `caller` first reaches the
// main menu (the start-up screens answered as a caller would).
CellScreen CallerMainScreen(std::string_view caller);

// The first `rows` rows of the screen as UTF-8 text, each without the
// blanks at its end.
std::string PictureText(const CellScreen& screen, int rows = CellScreen::kRows - 1);
// The same rows as an SVG image in the PC's sixteen colours.
std::string PictureSvg(const CellScreen& screen, int rows = CellScreen::kRows - 1);
