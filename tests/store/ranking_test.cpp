/*
 * Checks who reaches the top lists, in what order, and how the bulletin prints them. Rosters are
 * built as record lines and parsed by GameData, so RankPlayers works on what a stored file would
 * give it. RankByValue is tested on bare value and index pairs, first against its own full sort,
 * then against ExchangeSort, a plain model of the rule. The order of ties is pinned too, so a
 * stable sort could not replace the exchanges.
 */
#include "store/ranking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "store/game_data.h"
#include "store/score_bulletin.h"

namespace {

GameData Roster(std::initializer_list<std::pair<const char*, int16_t>> players, bool kills) {
  std::string text;
  for (auto [name, value] : players) {
    PlayerRecord p{.name = name};
    (kills ? p.totalKills : p.gold) = value;
    text += RecordLine(p);
  }
  return GameData(text);
}

// Unfilled places have an empty name and are dropped, so a short roster compares as a short list.
std::vector<std::string> Names(const std::vector<Place>& list) {
  std::vector<std::string> names;
  for (const auto& e : list)
    if (!e.name.empty()) names.push_back(e.name + "=" + std::to_string(e.value));
  return names;
}

TEST(RankPlayers, TieOrderOfTheExchanges) {
  // P4 swaps with P2, which had taken the front from P1, so P2 lands last: P4, P1, P3, P2. The
  // next passes lift P3, then P2, over P1, leaving the tied pair reversed.
  EXPECT_EQ(Names(RankPlayers(Roster({{"P1", 1}, {"P2", 2}, {"P3", 2}, {"P4", 3}}, true)).kills),
            (std::vector<std::string>{"P4=3", "P3=2", "P2=2", "P1=1"}));
  EXPECT_EQ(Names(RankPlayers(Roster({{"A", 7}, {"B", 7}}, false)).gold),
            (std::vector<std::string>{"A=7", "B=7"}));
  EXPECT_EQ(Names(RankPlayers(Roster({{"A", 50}, {"B", 300}, {"C", 120}}, false)).gold),
            (std::vector<std::string>{"B=300", "C=120", "A=50"}));
}

TEST(RankPlayers, KeepsTenPlacesAndEmptyOnesBehind) {
  std::string text;
  for (int i = 0; i < 12; ++i)
    text += RecordLine({.name = "P" + std::to_string(i), .gold = static_cast<int16_t>(i)});
  TopLists lists = RankPlayers(GameData(text));
  ASSERT_EQ(lists.gold.size(), 10u);
  EXPECT_EQ(lists.gold.front().name, "P11");
  EXPECT_EQ(lists.gold.back().name, "P2");
  // A negative value ranks below the empty places of the table.
  lists = RankPlayers(Roster({{"Rich", 5}, {"Broke", -3}}, false));
  // Empty places count as 0, so -3 falls behind them and out of the ten, though only two players
  // exist.
  EXPECT_EQ(Names(lists.gold), (std::vector<std::string>{"Rich=5"}));
}

// The places the full exchange sort gives, for any roster size and ties.
TEST(RankByValue, FirstPlacesMatchTheFullSort) {
  std::mt19937 engine(7);
  for (size_t size : {0, 1, 5, 200, 201, 1000}) {
    std::vector<RankEntry> list(size);
    // Values run from -2 to 6, so larger lists are full of ties.
    for (uint32_t i = 0; i < size; ++i) list[i] = {static_cast<int16_t>(engine() % 9 - 2), i};
    auto full = list;
    RankByValue(full, full.size());
    ASSERT_TRUE(std::is_sorted(full.begin(), full.end(),
                               [](auto& a, auto& b) { return a.value > b.value; }));
    // Ten passes must settle the first ten places exactly as the full sort does, since later
    // passes only touch entries behind them.
    RankByValue(list, 10);
    for (size_t i = 0; i < std::min<size_t>(size, 10); ++i) {
      EXPECT_EQ(list[i].player, full[i].player) << size << " " << i;
      EXPECT_EQ(list[i].value, full[i].value);
    }
  }
}

// The exchange sort entry by entry, as the lists have always been ranked.
void ExchangeSort(std::vector<RankEntry>& list, size_t places) {
  // Pass i swaps on each strictly larger value, so the displaced entry moves to j and equal values
  // stay put.
  for (size_t i = 0; i < std::min(places, list.size()); ++i)
    for (size_t j = i + 1; j < list.size(); ++j)
      if (list[j].value > list[i].value) std::swap(list[i], list[j]);
}

// Whatever shortcuts the ranking takes, every entry ends where the plain
// exchanges put it: across block edges, with few values and many ties, with
// the largest values late in the list.
TEST(RankByValue, LeavesEveryEntryWhereThePlainExchangesDo) {
  std::mt19937 engine(12);
  for (size_t size : {2, 63, 64, 65, 130, 1000, 5000})
    for (int spread : {3, 50, 65536})
      for (bool rising : {false, true}) {
        std::vector<RankEntry> list(size);
        // A spread of 3 gives -1 to 1 before the rising term; 65536 covers all of int16_t.
        for (uint32_t i = 0; i < size; ++i)
          list[i] = {static_cast<int16_t>(engine() % spread - spread / 2 + (rising ? i % 7 : 0)),
                     i};
        auto expected = list;
        ExchangeSort(expected, 10);
        RankByValue(list, 10);
        // Checks the entries behind the tenth place too, where the swaps leave them unsorted.
        for (size_t i = 0; i < size; ++i)
          ASSERT_EQ(list[i].player, expected[i].player) << size << " " << spread << " " << i;
      }
}

TEST(ScoreBulletin, LayoutAndTabStops) {
  std::string text = ScoreBulletin(RankPlayers(GameData(
      "\"Ann\",0,0,50,0,0,0,9,0\r\n\"Bob\",0,0,300,0,0,0,0,0\r\n\"Cy\",0,0,120,0,0,0,0,0\r\n")));
  auto blanks = [](size_t n) { return std::string(n, ' '); };
  const std::string heading = blanks(34) + "SANDREAVERS\r\n" + blanks(28) +
                              "IT'S KILL OR BE KILLED!\r\n\r\n\r\n" + blanks(37) + "TOP TEN\r\n" +
                              blanks(62) + "Total\r\n" + "Name" + blanks(20) + "Gold" + blanks(11) +
                              "Name" + blanks(19) + "Kills\r\n" + std::string(72, '-') + "\r\n";
  ASSERT_EQ(text.substr(0, heading.size()), heading);
  // Counted from zero, gold starts at column 24 (3 + 21), the second name at 39 (27 + 12) and
  // kills at 66 (42 + 24).
  EXPECT_EQ(text.substr(heading.size()),
            "Bob" + blanks(21) + "300" + blanks(12) + "Ann" + blanks(24) + "9\r\n" +     //
                "Cy" + blanks(22) + "120" + blanks(12) + "Bob" + blanks(24) + "0\r\n" +  //
                "Ann" + blanks(21) + "50" + blanks(13) + "Cy" + blanks(25) + "0\r\n");

  // A name of 24 fills the columns before the gold; one of 25 pushes the
  // gold onto a new line.
  const std::string name24(24, 'x'), name25(25, 'y');
  text = ScoreBulletin(RankPlayers(
      GameData(RecordLine({.name = name24, .gold = 2}) + RecordLine({.name = name25, .gold = 1}))));
  // The new line restarts the column count, so kills still land at 66: 39 + 24 + 3 and 39 + 25 +
  // 2.
  EXPECT_EQ(text.substr(heading.size()),
            name24 + "2" + blanks(14) + name24 + blanks(3) + "0\r\n" +  //
                name25 + "\r\n" + blanks(24) + "1" + blanks(14) + name25 + blanks(2) + "0\r\n");
}

}  // namespace
