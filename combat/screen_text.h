#pragma once
// Small drawing steps the combat screens share.
#include <string>
#include <string_view>

#include "game/game.h"

inline void PrintAt(Game& game, int row, int col, std::string_view text) {
  game.door.DoorLocate(row, col);
  game.door.DoorPrint(text);
}

inline void BlankAt(Game& game, int row, int col, int width) {
  PrintAt(game, row, col, std::string(static_cast<size_t>(width), ' '));
}

// Waits until a key arrives and discards it.
inline void WaitForKey(Game& game) {
  while (game.door.DoorGetKey().empty()) {
  }
}

// The key read by DoorGetKey, upper-cased; 0 for keys without one byte.
inline char UpperKey(Game& game) {
  std::string key = game.door.DoorGetKey();
  if (key.size() != 1) return 0;
  char c = key[0];
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
