#pragma once
// The two top-ten lists: the richest and the most lethal players.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/game_data.h"

// One entry of a ranking list: a value and the player it belongs to.
struct RankEntry {
  static constexpr uint32_t kEmpty = UINT32_MAX;  // a place without a player
  int16_t value = 0;
  uint32_t player = kEmpty;  // the player's number in file order
};

// Orders the list largest value first by an exchange sort: for each place i
// in turn, every later entry with a strictly greater value is exchanged
// into place i. Equal values are never exchanged with each other, so their
// order is whatever the earlier exchanges left. Only the first `places`
// places are settled; the rest keep the order the passes left them in.
void RankByValue(std::vector<RankEntry>& list, size_t places);

struct Place {
  std::string name;  // empty for a place without a player
  int16_t value = 0;
};

struct TopLists {
  // Ten places each.
  std::vector<Place> gold, kills;
};

// Ranks the records of GAME.DAT in a table of at least 200 entries, the
// places after the last player empty with value 0, and keeps the first ten
// places of each list. Each place names its player as RankedName does
// (store/player_key.h): with the home when players of several homes are
// in the file.
TopLists RankPlayers(const GameData& data);
// The same over the records a save read and wrote.
TopLists RankPlayers(const GameDataSave& save);
