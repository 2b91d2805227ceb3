#pragma once
// The sysop's terminal as a real terminal emulator (libvterm) draws what
// the door or the watch sends it, UTF-8 and all.
#include <vterm.h>

#include <string>

#include "term/cell_screen.h"
#include "term/cp437.h"

class SysopTerminal {
 public:
  SysopTerminal() : vt_(vterm_new(CellScreen::kRows, CellScreen::kCols)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~SysopTerminal() { vterm_free(vt_); }
  SysopTerminal(const SysopTerminal&) = delete;
  SysopTerminal& operator=(const SysopTerminal&) = delete;

  // Plays what the terminal has been sent since the last look.
  void Follow(const std::string& output) {
    vterm_input_write(vt_, output.data() + played_, output.size() - played_);
    played_ = output.size();
  }
  // A row's text as UTF-8.
  std::string Row(int row) const {
    std::string text;
    for (int col = 0; col < CellScreen::kCols; ++col) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, {row - 1, col}, &cell);
      uint32_t c = cell.chars[0] ? cell.chars[0] : ' ';
      text += Utf8Of(c);
    }
    return text;
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
  size_t played_ = 0;
};
