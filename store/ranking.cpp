#include "store/ranking.h"

#include <algorithm>
#include <utility>

#include "store/player_key.h"

namespace {

// The table the lists are ranked in never has fewer entries than this, so
// players with negative values rank below the empty places, as they always
// have.
constexpr size_t kTableSize = 200;
constexpr size_t kPlaces = 10;

// The room a name has in a place of either list, on the screen and in the
// bulletin, with a blank before the value.
constexpr size_t kNameWidth = 23;

std::vector<Place> RankedPlaces(const std::vector<const StoredRecord*>& players,
                                std::vector<RankEntry>& list, bool severalHomes) {
  if (list.size() < kTableSize) list.resize(kTableSize);
  RankByValue(list, kPlaces);
  std::vector<Place> places;
  for (size_t i = 0; i < kPlaces; ++i) {
    const RankEntry& entry = list[i];
    places.push_back({entry.player == RankEntry::kEmpty
                          ? std::string()
                          : RankedName(players[entry.player]->name, severalHomes, kNameWidth),
                      entry.value});
  }
  return places;
}

}  // namespace

// The passes go block by block, each block with a bound no value in it
// exceeds: a block whose bound is not above the pass's best holds nothing
// to exchange and is passed over, so that after the first pass a pass over
// a large roster touches little more than the bounds. The exchanges are
// exactly those of the entry-by-entry passes.
void RankByValue(std::vector<RankEntry>& list, size_t places) {
  constexpr size_t kBlock = 64;
  places = std::min(places, list.size());
  std::vector<int16_t> bounds((list.size() + kBlock - 1) / kBlock, INT16_MIN);
  for (size_t j = 0; j < list.size(); ++j)
    bounds[j / kBlock] = std::max(bounds[j / kBlock], list[j].value);
  for (size_t i = 0; i < places; ++i) {
    int16_t best = list[i].value;  // held apart so the scan stays in registers
    for (size_t j = i + 1; j < list.size();) {
      const size_t block = j / kBlock, end = std::min(list.size(), (block + 1) * kBlock);
      if (bounds[block] <= best) {
        j = end;
        continue;
      }
      int16_t bound = INT16_MIN;
      for (size_t k = block * kBlock; k < j; ++k) bound = std::max(bound, list[k].value);
      for (; j < end; ++j) {
        if (list[j].value > best) {
          std::swap(list[i], list[j]);
          best = list[i].value;
        }
        bound = std::max(bound, list[j].value);
      }
      bounds[block] = bound;
    }
  }
}

// Both lists are filled in one pass over the records.
TopLists RankPlayers(const GameData& data) {
  std::vector<const StoredRecord*> players;
  std::vector<RankEntry> gold, kills;
  for (auto* list : {&gold, &kills}) list->reserve(std::max(data.Lines().size(), kTableSize));
  players.reserve(data.Lines().size());
  bool severalHomes = false;
  for (const auto& line : data.Lines()) {
    if (!line.record) continue;
    if (!players.empty() && !severalHomes)
      severalHomes = !SameHome(players.front()->name, line.record->name);
    const auto player = static_cast<uint32_t>(players.size());
    players.push_back(&*line.record);
    gold.push_back({line.record->gold, player});
    kills.push_back({line.record->totalKills, player});
  }
  return {RankedPlaces(players, gold, severalHomes), RankedPlaces(players, kills, severalHomes)};
}
