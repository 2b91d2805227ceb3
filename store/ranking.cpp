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

// Both lists ranked, a list's entries in file order; `nameOf` names an
// entry's player as stored, shown with its home when several have played.
template <class NameOf>
TopLists RankLists(std::vector<RankEntry> gold, std::vector<RankEntry> kills, NameOf nameOf,
                   bool severalHomes) {
  TopLists lists;
  for (auto [list, places] : {std::pair{&gold, &lists.gold}, std::pair{&kills, &lists.kills}}) {
    if (list->size() < kTableSize) list->resize(kTableSize);
    RankByValue(*list, kPlaces);
    for (size_t i = 0; i < kPlaces; ++i) {
      const RankEntry& entry = (*list)[i];
      places->push_back({entry.player == RankEntry::kEmpty
                             ? std::string()
                             : RankedName(nameOf(entry.player), severalHomes, kNameWidth),
                         entry.value});
    }
  }
  return lists;
}

// The two lists of the records, empty until ranked, with room for the
// empty places.
struct Unranked {
  explicit Unranked(size_t records) {
    for (auto* list : {&gold, &kills}) list->reserve(std::max(records, kTableSize));
  }
  void Add(int16_t goldValue, int16_t killsValue) {
    const auto player = static_cast<uint32_t>(gold.size());
    gold.push_back({goldValue, player});
    kills.push_back({killsValue, player});
  }
  std::vector<RankEntry> gold, kills;
};

}  // namespace

// The passes go block by block, each block with a bound no value in it
// exceeds: a block whose bound is not above the pass's best holds nothing
// to exchange and is passed over, so that after the first pass a pass over
// a large roster touches little more than the bounds. The exchanges are
// exactly those of the entry-by-entry passes.
void RankByValue(std::vector<RankEntry>& list, size_t places) {
  constexpr size_t kBlock = 64;
  places = std::min(places, list.size());
  std::vector<int16_t> bounds((list.size() + kBlock - 1) / kBlock);
  for (size_t block = 0; block < bounds.size(); ++block) {
    const size_t end = std::min(list.size(), (block + 1) * kBlock);
    int16_t bound = INT16_MIN;  // held apart, so the loop keeps it in a register
    for (size_t j = block * kBlock; j < end; ++j) bound = std::max(bound, list[j].value);
    bounds[block] = bound;
  }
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
  players.reserve(data.Lines().size());
  Unranked lists(data.Lines().size());
  bool severalHomes = false;
  for (const auto& line : data.Lines()) {
    if (!line.record) continue;
    if (!players.empty() && !severalHomes)
      severalHomes = !SameHome(players.front()->name, line.record->name);
    players.push_back(&*line.record);
    lists.Add(line.record->gold, line.record->totalKills);
  }
  return RankLists(
      std::move(lists.gold), std::move(lists.kills),
      [&](uint32_t player) { return players[player]->name; }, severalHomes);
}

TopLists RankPlayers(const GameDataSave& save) {
  const std::vector<RankedNumbers>& records = save.Records();
  Unranked lists(records.size());
  for (const RankedNumbers& record : records) lists.Add(record.gold, record.totalKills);
  return RankLists(
      std::move(lists.gold), std::move(lists.kills),
      [&](uint32_t player) { return save.NameAt(records[player].line); }, save.SeveralHomes());
}
