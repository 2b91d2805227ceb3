#include "game/ranking.h"

#include <algorithm>
#include <utility>

namespace {

// The table the lists are ranked in never has fewer entries than this, so
// players with negative values rank below the empty places, as they always
// have.
constexpr size_t kTableSize = 200;
constexpr size_t kPlaces = 10;

std::vector<RankEntry> RankedPlaces(const std::vector<PlayerRecord>& roster,
                                    int16_t PlayerRecord::*field) {
  std::vector<RankEntry> list(std::max(roster.size(), kTableSize));
  for (size_t i = 0; i < roster.size(); ++i) list[i] = {roster[i].name, roster[i].*field};
  RankByValue(list, kPlaces);
  list.resize(std::min(list.size(), kPlaces));
  return list;
}

}  // namespace

void RankByValue(std::vector<RankEntry>& list, size_t places) {
  places = std::min(places, list.size());
  for (size_t i = 0; i < places; ++i)
    for (size_t j = i + 1; j < list.size(); ++j)
      if (list[j].value > list[i].value) std::swap(list[i], list[j]);
}

TopLists RankPlayers(const std::vector<PlayerRecord>& roster) {
  return {RankedPlaces(roster, &PlayerRecord::gold),
          RankedPlaces(roster, &PlayerRecord::totalKills)};
}
