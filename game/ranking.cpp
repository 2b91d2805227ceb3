#include "game/ranking.h"

#include <algorithm>
#include <utility>

namespace {

// The table the lists are ranked in never has fewer entries than this, so
// players with negative values rank below the empty places, as they always
// have.
constexpr size_t kTableSize = 200;
constexpr size_t kPlaces = 10;

std::vector<Place> RankedPlaces(const std::vector<const StoredRecord*>& players,
                                int16_t StoredRecord::*field) {
  std::vector<RankEntry> list(std::max(players.size(), kTableSize));
  for (uint32_t i = 0; i < players.size(); ++i) list[i] = {players[i]->*field, i};
  RankByValue(list, kPlaces);
  std::vector<Place> places;
  for (size_t i = 0; i < kPlaces; ++i) {
    const RankEntry& entry = list[i];
    places.push_back({entry.player == RankEntry::kEmpty ? std::string()
                                                        : std::string(players[entry.player]->name),
                      entry.value});
  }
  return places;
}

}  // namespace

void RankByValue(std::vector<RankEntry>& list, size_t places) {
  places = std::min(places, list.size());
  for (size_t i = 0; i < places; ++i) {
    int16_t best = list[i].value;  // held apart so the scan stays in registers
    for (size_t j = i + 1; j < list.size(); ++j) {
      if (list[j].value <= best) continue;
      std::swap(list[i], list[j]);
      best = list[i].value;
    }
  }
}

TopLists RankPlayers(const GameData& data) {
  std::vector<const StoredRecord*> players;
  players.reserve(data.Lines().size());
  for (const auto& line : data.Lines())
    if (line.record) players.push_back(&*line.record);
  return {RankedPlaces(players, &StoredRecord::gold),
          RankedPlaces(players, &StoredRecord::totalKills)};
}
