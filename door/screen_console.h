#pragma once
// The sysop's side when the door has no terminal of its own (the caller is
// on its stdio, or a BBS started it with stdio on /dev/null): the cell
// screen with its status line is kept, but nobody sees it or types on it.
#include "door/console.h"

class ScreenConsole : public Console {
 public:
  CellScreen& Screen() override { return screen_; }
  const LocalKey* PeekKey() override { return nullptr; }
  LocalKey TakeKey() override { return {}; }

 private:
  CellScreen screen_;
};
