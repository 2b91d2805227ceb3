#include "game/ranking.h"

#include <algorithm>
#include <utility>

namespace {

// The table the lists are ranked in never has fewer entries than this, so
// players with negative values rank below the empty places, as they always
// have.
constexpr size_t kTableSize = 200;
constexpr size_t kPlaces = 10;

std::vector<Place> RankedPlaces(const GameData& data, int16_t StoredRecord::*field) {
  std::vector<RankEntry> list;
  list.reserve(std::max(data.Lines().size(), kTableSize));
  for (const auto& line : data.Lines())
    if (line.record) list.push_back({line.record->name, (*line.record).*field});
  if (list.size() < kTableSize) list.resize(kTableSize);
  RankByValue(list, kPlaces);
  std::vector<Place> places;
  for (size_t i = 0; i < kPlaces; ++i) places.push_back({std::string(list[i].name), list[i].value});
  return places;
}

}  // namespace

void RankByValue(std::vector<RankEntry>& list, size_t places) {
  places = std::min(places, list.size());
  for (size_t i = 0; i < places; ++i)
    for (size_t j = i + 1; j < list.size(); ++j)
      if (list[j].value > list[i].value) std::swap(list[i], list[j]);
}

TopLists RankPlayers(const GameData& data) {
  return {RankedPlaces(data, &StoredRecord::gold), RankedPlaces(data, &StoredRecord::totalKills)};
}
