// The saloon as the caller and the sysop see it: scripted keys, scripted
// shuffles and the cell screen.
#include "poker/poker_table.h"

#include <gtest/gtest.h>

#include "door/text.h"
#include "game/main_loop.h"
#include "poker/scripted_shuffle.h"
#include "support/rig.h"

namespace {

constexpr int kAltX = 45;  // the sysop's key that ends the call at once
constexpr int kLeftScan = 75;
constexpr int kRightScan = 77;

// A losing hand (no pair, no run, no flush) and the cards a draw brings.
const char* kNothing = "2H 5C 9D JS KH";
const char* kNothingEither = "3S 6C 8D 10H QS";

// The keys of one hand: a start key, the wager, the hold phase, D and the
// key that ends the hand.
std::string HandKeys(const std::string& wager, const std::string& holdKeys = "") {
  return " " + wager + "\r" + holdKeys + "D ";
}

class PokerTableTest : public testing::Test {
 protected:
  void SetUp() override { rig.Start(); }

  // Plays the saloon from its menu with the keys queued so far; -1 when it
  // returned to the main menu.
  int Visit(int16_t gold) {
    rig.game->player.gold = gold;
    return rig.Play(PokerSaloon);
  }
  void Deal(const char* dealt, const char* drawn) { rig.random.draws = DrawsForHand(dealt, drawn); }
  // The sysop ends the call once every earlier key is used, leaving the
  // screen as it stands.
  void SysopEndsCall() { rig.console.AltKey(kAltX); }
  int16_t Gold() const { return rig.game->player.gold; }
  // The selection frame's left column, told by its blinking top-left corner.
  int FrameColumn() {
    for (int col = 14; col <= 54; col += 10)
      if (rig.Screen().At(14, col).ch == 0xda && rig.AttrAt(14, col) == 0x86) return col;
    return 0;
  }

  Rig rig;
};

}  // namespace

TEST_F(PokerTableTest, MenuIgnoresOtherKeysAndShowsTheInstructions) {
  rig.Keys("x5I");
  SysopEndsCall();
  EXPECT_NE(Visit(100), -1);
  EXPECT_EQ(rig.Text(10, 4, 59), "Use the numeric key pad to move between cards. Press 'H' to");
  EXPECT_EQ(rig.Text(12, 4, 35), "Jacks or better to recieve pay off.");
  EXPECT_EQ(rig.Text(19, 4, 28), "Four of a kind pays---> 15:1");
  EXPECT_EQ(rig.Text(21, 4, 28), "A royal flush pays----> 50:1");
}

TEST_F(PokerTableTest, InstructionsReturnToTheMenuAndQLeaves) {
  rig.Keys("i q");
  EXPECT_EQ(Visit(100), -1);
  EXPECT_EQ(rig.Text(10, 4, 40), "Hey! A video poker game. (Video poker?!)");
  EXPECT_EQ(rig.Text(11, 4, 32), "(P)lay - (I)nstructions - (Q)uit");
  EXPECT_EQ(rig.AttrAt(11, 14) & 0x07, 4) << "key letters in red";
}

TEST_F(PokerTableTest, TableShowsTheHintTheKeyLineAndTheGold) {
  rig.Keys("P");
  SysopEndsCall();
  EXPECT_NE(Visit(1234), -1);
  EXPECT_EQ(rig.Text(10, 4, 51), "Num Lock - MUST be on - use numeric key pad to move");
  EXPECT_EQ(rig.Text(11, 4, 50), std::string(50, ' '));
  EXPECT_EQ(rig.Text(12, 4, 29), "(D)eal, (H)old a card, (Q)uit");
  EXPECT_EQ(rig.Text(12, 50, 16), "Gold: 1234      ");
}

TEST_F(PokerTableTest, WagerEqualToGoldLeavesNothingAndTheNextHandEnds) {
  Deal(kNothing, kNothingEither);
  rig.Keys("P" + HandKeys("50") + "  ");
  EXPECT_EQ(Visit(50), -1);
  EXPECT_EQ(Gold(), 0);
  EXPECT_EQ(rig.Text(12, 50, 16), "Gold: 0         ");
  EXPECT_EQ(rig.Text(13, 40, 27), "You don't have enough gold!");
}

TEST_F(PokerTableTest, GoldBelowOneLeavesWithTheMessage) {
  rig.Keys("P  ");
  EXPECT_EQ(Visit(0), -1);
  EXPECT_EQ(rig.Text(13, 40, 27), "You don't have enough gold!");
  EXPECT_EQ(rig.AttrAt(13, 40) & 0x07, 3) << "in cyan";
  EXPECT_EQ(rig.random.seeds, 0) << "no cards dealt";
}

TEST(PokerWager, StakesTheTypedNumber) {
  struct Case {
    int16_t gold;
    const char* typed;
    int16_t after;  // the hand loses: the gold after the stake
  } cases[] = {
      {100, "-25", 75},   {10, ".5", 10},  // 9.5 goes to the even 10
      {9, ".5", 8},                        // 8.5 goes to the even 8
      {500, "1234", 377},                  // the field takes three characters
      {100, " 7x", 93},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.Start();
    rig.random.draws = DrawsForHand(kNothing, kNothingEither);
    rig.Keys("P" + HandKeys(c.typed) + "Q");
    rig.game->player.gold = c.gold;
    EXPECT_EQ(rig.Play(PokerSaloon), -1) << c.typed;
    EXPECT_EQ(rig.game->player.gold, c.after) << c.typed;
  }
}

TEST(PokerWager, AsksAgainUntilTheGoldCoversANumberOtherThanZero) {
  Rig rig(true);
  rig.Start();
  rig.random.draws = DrawsForHand(kNothing, kNothingEither);
  // Too much (with its message and a key), zero, no number, then 5.
  rig.Keys("P 30\r 0\rab\r5\rD Q");
  rig.game->player.gold = 20;
  EXPECT_EQ(rig.Play(PokerSaloon), -1);
  EXPECT_EQ(rig.game->player.gold, 15);
  const std::string& sent = rig.Caller().sent;
  std::string prompt = "Wager how much: ";
  size_t prompts = 0;
  for (size_t at = sent.find(prompt); at != std::string::npos; at = sent.find(prompt, at + 1))
    ++prompts;
  EXPECT_EQ(prompts, 4u);
  size_t message = sent.find("You don't have enough gold!");
  ASSERT_NE(message, std::string::npos);
  EXPECT_EQ(sent.find("You don't have enough gold!", message + 1), std::string::npos);
  EXPECT_EQ(rig.Text(13, 40, 30), std::string(30, ' ')) << "the line is cleared after the stake";
}

TEST(PokerPayOut, AddsEveryMultiplierStepByStep) {
  struct Case {
    const char* finalHand;
    int16_t gold;
    const char* wager;
    int16_t after;
  } cases[] = {
      {"KH KC KD QS QH", 100, "10", 200},  // 2, 5, 4: eleven times the wager
      // 10 - .25 stays 10; then 10.5 -> 10, 11.25 -> 11, 12. Rounding once
      // at the end would give 13.
      {"KH KC KD QS QH", 10, ".25", 12},
      {"7H 7C 7D 7S 2H", 100, "10", 140},      // four of a kind: 5, not the 15 listed
      {"AH AC 3D 4S 9H", 100, "10", 100},      // a pair of aces returns the wager
      {"2H 2C 9D 4S KH", 100, "10", 90},       // a pair of twos loses it
      {"AS KS QS JS 10S", 999, "999", 32767},  // 49950 more stops at the field's top
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.Start();
    rig.random.draws = DrawsForHand(kNothing, c.finalHand);
    rig.Keys("P" + HandKeys(c.wager) + "Q");
    rig.game->player.gold = c.gold;
    EXPECT_EQ(rig.Play(PokerSaloon), -1) << c.finalHand;
    EXPECT_EQ(rig.game->player.gold, c.after) << c.finalHand << " " << c.wager;
    EXPECT_EQ(rig.Text(12, 50, 16).substr(0, 6 + NumText(c.after).size()),
              "Gold: " + NumText(c.after))
        << "shown on the next hand's gold line";
  }
}

TEST_F(PokerTableTest, DealShowsTheIndicesInBlackOrRed) {
  Deal("10S KH 2C QD AS", kNothingEither);
  rig.Keys("P 10\r");
  SysopEndsCall();
  EXPECT_NE(Visit(100), -1);
  struct Corner {
    int col;
    const char* value;
    char glyph;
    uint8_t attr;
  } corners[] = {
      {16, "10", kSpadeGlyph, 0x70},  {26, "K", kHeartGlyph, 0x74}, {36, "2", kClubGlyph, 0x70},
      {46, "Q", kDiamondGlyph, 0x74}, {56, "A", kSpadeGlyph, 0x70},
  };
  for (const Corner& c : corners) {
    int len = static_cast<int>(std::string(c.value).size());
    EXPECT_EQ(rig.Text(15, c.col, len), c.value) << c.col;
    EXPECT_EQ(rig.Text(16, c.col, 1), std::string(1, c.glyph)) << c.col;
    EXPECT_EQ(rig.Text(20, c.col + 6, len), c.value) << c.col;
    EXPECT_EQ(rig.Text(21, c.col + 6, 1), std::string(1, c.glyph)) << c.col;
    EXPECT_EQ(rig.AttrAt(15, c.col), c.attr) << c.col;
    EXPECT_EQ(rig.AttrAt(21, c.col + 6), c.attr) << c.col;
  }
  EXPECT_EQ(FrameColumn(), 14) << "the first card is selected";
  EXPECT_EQ(Gold(), 90);
}

TEST_F(PokerTableTest, HeldCardsStayAndTheOthersAreReplaced) {
  Deal("KH KC KD QS QH", "2C 3C 4C 9S 8S");
  // Hold the three kings; hold the first queen and let it go again.
  rig.Keys("P 10\rH6H6H6HHD");
  SysopEndsCall();
  EXPECT_NE(Visit(100), -1);
  EXPECT_EQ(rig.Text(18, 17, 4), "HOLD");
  EXPECT_EQ(rig.Text(18, 27, 4), "HOLD");
  EXPECT_EQ(rig.Text(18, 37, 4), "HOLD");
  EXPECT_EQ(rig.Text(18, 47, 4), "    ");
  EXPECT_EQ(rig.Text(15, 16, 1) + rig.Text(15, 26, 1) + rig.Text(15, 36, 1), "KKK");
  EXPECT_EQ(rig.Text(15, 46, 2), "9 ");
  EXPECT_EQ(rig.Text(20, 62, 2), "8 ");
  EXPECT_EQ(rig.AttrAt(15, 46), 0x70) << "a spade in black on white";
  EXPECT_EQ(Gold(), 140) << "three kings pay 5";
  EXPECT_EQ(FrameColumn(), 0) << "the frame is hidden after D";
  EXPECT_EQ(rig.console.tones, 0) << "the hold bell is the caller's";
}

TEST_F(PokerTableTest, EveryHandStartsWithTheCardBacksOverTheLastFaces) {
  Deal("KH KC KD QS QH", kNothingEither);
  rig.Keys("P" + HandKeys("10", "H"));
  SysopEndsCall();
  EXPECT_NE(Visit(100), -1);
  for (int col : {15, 25, 35, 45, 55}) {
    EXPECT_EQ(rig.Text(15, col, 9), "\xda" + std::string(7, '\xc4') + "\xbf") << col;
    EXPECT_EQ(rig.Text(18, col, 9), "\xb3" + std::string(7, ' ') + "\xb3") << col;
    EXPECT_EQ(rig.Text(21, col, 9), "\xc0" + std::string(7, '\xc4') + "\xd9") << col;
    EXPECT_EQ(rig.AttrAt(18, col + 2), 0x14) << "red on blue, the HOLD label gone";
  }
  EXPECT_EQ(rig.Text(12, 50, 16), "Gold: 90        ");
}

TEST_F(PokerTableTest, DrawWithoutHoldsReplacesAllFiveAndClearsATensDigit) {
  Deal("10S 10H 2C 3D 4S", "7C 8D JH QS AH");
  rig.Keys("P 10\rD");
  SysopEndsCall();
  EXPECT_NE(Visit(100), -1);
  EXPECT_EQ(rig.Text(15, 16, 2), "7 ");
  EXPECT_EQ(rig.Text(20, 22, 2), "7 ");
  EXPECT_EQ(rig.Text(15, 26, 2), "8 ");
  EXPECT_EQ(rig.Text(16, 26, 1), std::string(1, kDiamondGlyph));
  EXPECT_EQ(rig.Text(15, 36, 1) + rig.Text(15, 46, 1) + rig.Text(15, 56, 1), "JQA");
  EXPECT_EQ(rig.AttrAt(15, 26), 0x74) << "a diamond in red on white";
}

TEST_F(PokerTableTest, QDuringTheHoldPhaseIsIgnored) {
  Deal(kNothing, "AH AC 3D 4S 9H");
  rig.Keys("P" + HandKeys("10", "Qq") + "Q");
  EXPECT_EQ(Visit(100), -1);
  EXPECT_EQ(Gold(), 100) << "the hand was played to its end";
}

TEST_F(PokerTableTest, HoldRingsTheCallersBell) {
  Rig remote(true);
  remote.Start();
  remote.random.draws = DrawsForHand(kNothing, kNothingEither);
  remote.Keys("P 10\rHH");
  remote.game->player.gold = 100;
  remote.console.AltKey(kAltX, 1s);
  remote.Play(PokerSaloon);
  const std::string& sent = remote.Caller().sent;
  EXPECT_EQ(std::count(sent.begin(), sent.end(), '\a'), 2);
}

TEST(PokerFrame, MovesWithTheKeypadAndTheCursorKeysAndWrapsRound) {
  struct Case {
    std::vector<int> keys;  // characters, or scan codes above 255
    int column;
  } cases[] = {
      {{'4'}, 54},
      {{'4', '6'}, 14},
      {{'6', '6', '6', '6'}, 54},
      {{'6', '6', '6', '6', '6'}, 14},
      {{256 + kLeftScan}, 54},
      {{256 + kRightScan, 256 + kRightScan}, 34},
      {{'4', 'x', '8', '2'}, 54},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.Start();
    rig.random.draws = DrawsForHand(kNothing, kNothingEither);
    rig.Keys("P 10\r");
    for (int key : c.keys)
      if (key > 255)
        rig.console.ScanKey(key - 256);
      else
        rig.Keys(std::string(1, static_cast<char>(key)));
    rig.Keys("H");
    rig.console.AltKey(kAltX);
    rig.game->player.gold = 100;
    EXPECT_NE(rig.Play(PokerSaloon), -1);
    int shown = 0;
    for (int col = 14; col <= 54; col += 10) {
      bool visible = rig.Screen().At(14, col).ch == 0xda && rig.AttrAt(14, col) == 0x86;
      if (visible) shown = shown ? -1 : col;
      EXPECT_EQ(rig.Text(18, col + 3, 4), col == c.column ? "HOLD" : "    ") << c.column;
    }
    EXPECT_EQ(shown, c.column) << "one frame, blinking yellow";
    EXPECT_EQ(rig.Screen().At(22, c.column + 10).ch, 0xd9) << c.column;
  }
}

TEST(PokerFrame, CallersCursorKeysMoveTheFrame) {
  Rig rig(true);
  rig.Start();
  rig.random.draws = DrawsForHand(kNothing, kNothingEither);
  rig.Keys("P 10\r\x1b[DH");
  rig.console.AltKey(kAltX, 1s);
  rig.game->player.gold = 100;
  EXPECT_NE(rig.Play(PokerSaloon), -1);
  EXPECT_EQ(rig.Text(18, 57, 4), "HOLD");
  EXPECT_EQ(rig.game->player.gold, 90) << "no arrow press draws";
}

TEST(PokerTable, ChecksTheTimeLeftAtTheStartOfEveryHand) {
  Rig rig;
  rig.session.minutesText = "3";
  rig.Start();
  rig.Keys("P  ");
  rig.game->player.gold = 100;
  EXPECT_NE(rig.Play(PokerSaloon), -1);
  EXPECT_EQ(rig.Text(15, 12, 20), "You are out of time ");
  EXPECT_EQ(rig.random.seeds, 0) << "no cards dealt";
}

TEST(PokerTable, MainMenuKeySOpensTheSaloonAndQComesBack) {
  Rig rig(true);
  rig.Start();
  // The main menu drops keys typed ahead, so each comes when its screen is up.
  rig.Keys("s", 1s);
  rig.Keys("q", 2s);
  rig.Keys("q", 3s);
  rig.Keys("x", 4s);
  EXPECT_EQ(rig.Play([](Game& g) { MainLoop(g); }), 0);
  rig.door->FlushOutput();
  const std::string& sent = rig.Caller().sent;
  size_t saloon = sent.find("Hey! A video poker game. (");
  ASSERT_NE(saloon, std::string::npos);
  EXPECT_NE(sent.find("( )aloon", saloon), std::string::npos) << "the main menu again";
}
