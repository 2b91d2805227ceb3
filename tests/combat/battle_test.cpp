#include "combat/battle.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <iterator>
#include <string>

#include "combat/screen_expect.h"
#include "store/game_data.h"
#include "support/rig.h"

namespace {

// With a pacing number of 1000 each bar step waits 100 ms of the fake clock.
constexpr int16_t kStrikeDelay = 1000;
constexpr microseconds kStep = 100ms;
constexpr char kBlock = '\xDB', kPlayerShade = '\xB1', kOpponentShade = '\xB2';

// A started remote or local call with a fresh warrior, battle lines that
// name their numbers, every draw 0, and bars that can be stopped at a column.
struct BattleRig : Rig {
  explicit BattleRig(bool remote = false) : Rig(remote) {
    Start();
    game->strikeDelay = kStrikeDelay;
    auto& p = game->player;
    p.name = "Tester";
    p.gold = 100;
    p.health = p.maxHealth = 20;
    random.draws = {0.0};
    for (int i = 1; i <= 20; ++i) game->battleLines[i] = "Battle line " + std::to_string(i);
    clock.onWait = [this](microseconds limit) { OnWait(limit); };
  }
  int Fight() { return Play(RunBattle); }

  // Queues the key that starts the next bar at `start`, and an ENTER that
  // the bar's poll at `column` (4 or more) is the first to see.
  void StopBarAt(microseconds start, int column) {
    Keys("x", start);
    stops_.push_back(column);
  }

 private:
  // A bar's first pause follows its poll at column 3, however late the key
  // that started it was taken: the ENTER is timed from there, half a step
  // before the poll that must see it.
  void OnWait(microseconds limit) {
    bool barStep = limit == kStep;
    if (barStep && !inBar_ && !stops_.empty()) {
      Keys("\r", (stops_.front() - 3) * kStep - kStep / 2);
      stops_.pop_front();
    }
    inBar_ = barStep;
  }
  std::deque<int> stops_;
  bool inBar_ = false;
};

std::string Bar(int health, char shade) {
  return std::string(static_cast<size_t>(health), shade) + " " + std::to_string(health);
}

// A fresh warrior with a mace against the weakest Riff Raff (15 health, no
// armour, a short sword); every draw is 0, so the opponent aims light.
TEST(RunBattle, WonAgainstRiffRaff) {
  BattleRig rig;
  rig.game->player.weapon = 3;
  rig.StopBarAt(1s, 40);  // best blow: 5 + 1 + 5 = 11
  rig.Keys(" ", 10s);
  rig.Keys(" ", 11s);  // MY TURN
  rig.Keys(" ", 12s);  // light blow: (5 + 1) / 2 = 3
  rig.StopBarAt(13s, 40);
  rig.Keys(" ", 20s);
  rig.Keys(" ", 21s);  // press a key to collect
  rig.Keys(" ", 22s);
  EXPECT_EQ(rig.Fight(), -1);

  const auto& p = rig.game->player;
  EXPECT_EQ(p.health, 17);
  EXPECT_EQ(p.killsSinceAdvance, 1);
  EXPECT_EQ(p.totalKills, 1);
  EXPECT_EQ(p.gold, 100 + 134);
  EXPECT_EQ(rig.game->lootBase, 93);
  EXPECT_EQ(rig.game->doctorPrice, 10);
  EXPECT_EQ(rig.random.seeds, 2);  // the battle and the loot
  EXPECT_TEXT_AT(rig, 21, 12, "You found 134 gold coins on your opponents bloody body");
  EXPECT_TEXT_AT(rig, 19, 34, "Battle line 17");  // centred
  EXPECT_TEXT_AT(rig, 20, 28, "press a key to collect!");
  EXPECT_TEXT_AT(rig, 17, 15, Bar(17, kPlayerShade) + std::string(20, ' '));
  EXPECT_TEXT_AT(rig, 13, 38, std::string(2, kBlock) + kBlock + kPlayerShade);
}

TEST(RunBattle, BattleScreen) {
  BattleRig rig(true);
  rig.game->player.opponentClass = 3;
  rig.game->player.armour = 2;
  rig.game->player.weapon = 1;
  rig.random.draws = {0.99999};  // 49 health, Alloy Plate, a mace
  rig.Caller().DropCarrier(5s);  // while the first bar waits for its key
  EXPECT_EQ(rig.Fight(), 0);

  EXPECT_TEXT_AT(rig, 7, 28, "\xB5 <ENTER> to stop the bar \xC6");
  EXPECT_TEXT_AT(rig, 8, 9, "Opponent: ");
  EXPECT_TEXT_AT(rig, 8, 20, "The King's Chosen");
  EXPECT_EQ(rig.AttrAt(8, 20), 0x80 | 0x0C);  // blinking bright red
  EXPECT_TEXT_AT(rig, 8, 50, "Your armor: Chain Mail");
  EXPECT_TEXT_AT(rig, 9, 50, "Opp armor: Alloy Plate");
  EXPECT_TEXT_AT(rig, 15, 50, "Your weapon: Short Sword");
  EXPECT_TEXT_AT(rig, 16, 50, "Opp weapon: Mace");
  EXPECT_TEXT_AT(rig, 16, 15, "Your health = ");
  EXPECT_TEXT_AT(rig, 18, 15, "Opp health  = ");
  EXPECT_TEXT_AT(rig, 17, 15, Bar(20, kPlayerShade));
  EXPECT_TEXT_AT(rig, 19, 15, Bar(49, kOpponentShade));
  EXPECT_EQ(rig.AttrAt(19, 15), 0x0E);  // bright yellow
  const std::string rule(75, '\xCD');
  EXPECT_TEXT_AT(rig, 10, 2, "\xC9" + rule + "\xBB");
  EXPECT_TEXT_AT(rig, 12, 2, "\xCC" + rule + "\xB9");
  EXPECT_TEXT_AT(rig, 14, 2, "\xC8" + rule + "\xBC");
  for (int row : {11, 13}) {
    EXPECT_TEXT_AT(rig, row, 2, "\xBA" + std::string(75, kPlayerShade) + "\xBA");
    EXPECT_EQ(rig.AttrAt(row, 40), 0x0F);  // bright white lanes
  }
  EXPECT_EQ(rig.AttrAt(10, 2), 0x0D);  // bright magenta box
  EXPECT_TEXT_AT(rig, 15, 39, "-^-");
}

// Keys for one exchange after a bar that misses: the score, the opponent's
// turn and its blow.
void MissedExchange(Rig& rig, microseconds from) {
  rig.Keys(" ", from);
  rig.Keys(" ", from + 1s);
  rig.Keys(" ", from + 2s);
}

// Where the bar stops picks the group of lines; the draw picks one of three.
TEST(RunBattle, PlayerBlowMessages) {
  struct {
    int head;
    double draw;
    const char* line;
  } cases[] = {{40, 0.0, "Battle line 5"},  {41, 0.5, "Battle line 6"}, {39, 0.99, "Battle line 7"},
               {38, 0.99, "Battle line 3"}, {42, 0.0, "Battle line 1"}, {43, 0.0, "You missed!"},
               {37, 0.0, "You missed!"}};
  for (auto c : cases) {
    SCOPED_TRACE(c.head);
    BattleRig rig(true);
    rig.random.draws = {0.0, 0.0, 0.0, c.draw};
    rig.StopBarAt(1s, c.head);
    rig.Caller().DropCarrier(10s);  // while the message waits for its key
    rig.Fight();
    EXPECT_EQ(rig.Text(13, c.head, 2), std::string(1, kBlock) + kPlayerShade);
    std::string row = rig.Screen().RowText(21);
    EXPECT_NE(row.find(c.line), std::string::npos) << row;
  }
}

TEST(RunBattle, OpponentBlowMessages) {
  struct {
    double target, draw;
    int lastBlock;
    const char* line;
  } cases[] = {{0.0, 0.0, 41, "Battle line 9"},
               {0.0, 0.99, 41, "Battle line 11"},
               {0.5, 0.0, 40, "Battle line 13"},
               {0.99, 0.5, 40, "Battle line 14"}};
  for (auto c : cases) {
    SCOPED_TRACE(c.line);
    BattleRig rig(true);
    rig.random.draws = {0.0, 0.0, 0.0, c.target, c.draw};
    rig.Keys("\r\r", 1s);
    rig.Keys(" ", 10s);
    rig.Keys(" ", 11s);
    rig.Caller().DropCarrier(12s);  // while the blow waits for its key
    rig.Fight();
    EXPECT_EQ(rig.Text(11, c.lastBlock - 1, 2), std::string(1, kPlayerShade) + kBlock);
    EXPECT_EQ(rig.Text(11, 77, 1)[0], kBlock);
    std::string row = rig.Screen().RowText(21);
    EXPECT_NE(row.find(c.line), std::string::npos) << row;
  }
}

TEST(RunBattle, EnterTwiceQuicklyStopsAtTheFirstColumn) {
  BattleRig rig(true);
  rig.Keys("\r\r", 1s);
  rig.Caller().DropCarrier(5s);  // while the miss waits for its key
  rig.Fight();
  EXPECT_TEXT_AT(rig, 13, 3, std::string(1, kBlock) + kPlayerShade);
  EXPECT_EQ(rig.AttrAt(13, 3), 0x0B);  // the first block is cyan
  EXPECT_NE(rig.Screen().RowText(21).find("You missed!"), std::string::npos);
}

TEST(RunBattle, WithoutEnterTheBarStopsAfterColumn76) {
  BattleRig rig(true);
  rig.Keys("x", 1s);
  rig.Caller().DropCarrier(10s);
  rig.Fight();
  EXPECT_TEXT_AT(rig, 13, 74, std::string(3, kBlock) + kPlayerShade);
  EXPECT_EQ(rig.AttrAt(13, 75), 0x0B);
  EXPECT_EQ(rig.AttrAt(13, 76), 0x09);  // alternating cyan and blue
  EXPECT_NE(rig.Screen().RowText(21).find("You missed!"), std::string::npos);
}

// Keys other than ENTER do not stop the bar.
TEST(RunBattle, OtherKeysDoNotStopTheBar) {
  BattleRig rig(true);
  rig.Keys("x", 1s);
  rig.Keys("a", 1500ms);
  rig.Keys(" ", 2s);
  rig.Caller().DropCarrier(10s);
  rig.Fight();
  EXPECT_EQ(rig.Text(13, 76, 1)[0], kBlock);
}

TEST(RunBattle, OpponentBarLeavesNoOldDigits) {
  BattleRig rig(true);
  auto& p = rig.game->player;
  p.opponentClass = 3;
  rig.random.draws = {0.99999};  // 49 health, Alloy Plate protects nothing
  rig.StopBarAt(1s, 40);         // 5 + 1 = 6
  rig.Keys(" ", 10s);
  rig.Caller().DropCarrier(11s);  // at the opponent's turn
  rig.Fight();
  EXPECT_TEXT_AT(rig, 19, 15, Bar(43, kOpponentShade) + std::string(6, ' '));
}

TEST(RunBattle, LostBattleResetsSavesAndEndsTheCall) {
  BattleRig rig(true);
  auto& p = rig.game->player;
  p = PlayerRecord{"Tester", 2, 1, 5000, 1, 32, 7, 123, 2};
  const PlayerRecord before{"Alpha", 1, 2, 300, 20, 24, 3, 13, 1};
  const PlayerRecord after{"Omega", 3, 3, 32767, 40, 40, 1, 901, 3};
  std::ofstream(rig.File("GAME.DAT"), std::ios::binary)
      << RecordLine(before) << RecordLine(p) << RecordLine(after);
  rig.Keys("\r\r", 1s);  // a miss
  MissedExchange(rig, 10s);
  rig.Keys(" ", 13s);  // after the defeat
  EXPECT_EQ(rig.Fight(), 0);

  const PlayerRecord fresh{"Tester", 0, 0, 100, 20, 20, 0, 0, 0};
  EXPECT_EQ(p, fresh);
  std::ifstream saved(rig.File("GAME.DAT"), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(saved)), {});
  EXPECT_EQ(text, RecordLine(before) + RecordLine(fresh) + RecordLine(after));

  EXPECT_TEXT_AT(rig, 21, 25, "       I HAVE DEFEATED YOU!");
  EXPECT_TEXT_AT(rig, 22, 24, "  Press a key to Return to the BBS");
  EXPECT_TEXT_AT(rig, 17, 15, std::string(50, ' '));
  // Ended at once: the door's closing steps never closed the link.
  EXPECT_FALSE(rig.Caller().closed);
  EXPECT_NE(rig.Caller().sent.find("I HAVE DEFEATED YOU!"), std::string::npos);
}

TEST(RunBattle, StartedWithoutHealthIsLostAtOnce) {
  BattleRig rig;
  rig.game->player.health = 0;
  rig.Keys(" ", 1s);
  EXPECT_EQ(rig.Fight(), 0);
  EXPECT_EQ(rig.game->player.health, 20);
  EXPECT_TEXT_AT(rig, 21, 25, "       I HAVE DEFEATED YOU!");
}

}  // namespace
