#pragma once
// Small drawing and key steps the game's screens share.
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/text.h"
#include "game/game.h"

inline void PrintAt(Game& game, int row, int col, std::string_view text) {
  game.door.DoorLocate(row, col);
  game.door.DoorPrint(text);
}

inline void BlankAt(Game& game, int row, int col, int width) {
  PrintAt(game, row, col, std::string(static_cast<size_t>(width), ' '));
}

// A one-byte key in upper case, the way menus compare keys; 0 for a key of
// two bytes (a cursor or function key), which no menu knows.
inline char MenuKey(const std::string& key) {
  if (key.size() != 1) return 0;
  return UpperAscii(key[0]);
}

// The next key from either side, as a menu compares it.
inline char UpperKey(Game& game) {
  return MenuKey(game.door.DoorGetKey());
}

// A key letter drawn into the brackets of a key line.
struct KeyLetter {
  char letter;
  int col;
};

inline void PrintKeyLetters(Game& game, int row, std::initializer_list<KeyLetter> letters) {
  for (auto [letter, col] : letters) PrintAt(game, row, col, std::string(1, letter));
}
