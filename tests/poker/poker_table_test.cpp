// The saloon as the caller and the sysop see it: scripted keys, scripted
// shuffles and the cell screen.
#include "poker/poker_table.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/main_loop.h"
#include "base/text.h"
#include "poker/scripted_shuffle.h"
#include "support/rig.h"
#include "term/key_decoder.h"

namespace {

// A losing hand (no pair, no run, no flush) and another one for the draw.
const char* kNothing = "2H 5C 9D JS KH";
const char* kNothingEither = "3S 6C 8D 10H QS";

// The keys of one hand: a start key, the wager, the hold phase, D and the
// key that ends the hand.
std::string HandKeys(const std::string& wager, const std::string& holdKeys = "") {
  return " " + wager + "\r" + holdKeys + "D ";
}

// The saloon on a rig of its own: the cards the shuffles bring and the keys
// are set first, then the visit plays.
class Saloon {
 public:
  // A remote caller is sent the saloon's bytes exactly as it writes them.
  explicit Saloon(bool remote = false, const char* minutes = "180") : rig(remote) {
    rig.session.minutesText = minutes;
    rig.door->ExactOutput(true);
    rig.Start();
    Deal(kNothing, kNothingEither);
  }
  void Deal(const char* dealt, const char* drawn) { rig.random.draws = DrawsForHand(dealt, drawn); }
  void Keys(const std::string& keys) { rig.Keys(keys); }
  // The sysop ends the call once the caller's keys are used up, leaving
  // the screen as it stands.
  // The sysop's key that ends the call at once.
  void SysopEndsCall() { rig.console.AltKey(scan::kAltX, 1s); }
  // Plays the saloon from its menu; -1 when it returned to the main menu.
  int Visit(int16_t gold) {
    rig.game->player.gold = gold;
    return rig.Play(PokerSaloon);
  }
  int16_t Gold() const { return rig.game->player.gold; }
  std::string Text(int row, int col, int length) { return rig.Text(row, col, length); }
  uint8_t AttrAt(int row, int col) { return rig.AttrAt(row, col); }
  // The left column of the one selection frame that shows (a blinking
  // yellow corner); 0 when none shows, -1 when more than one does.
  int FrameColumn() {
    int shown = 0;
    for (int col = 14; col <= 54; col += 10)
      if (rig.Screen().At(14, col).ch == 0xda && AttrAt(14, col) == 0x86) shown = shown ? -1 : col;
    return shown;
  }
  std::string Sent() { return ::Sent(rig); }

  Rig rig;
};

}  // namespace

TEST(PokerSaloon, MenuIgnoresOtherKeysAndShowsTheInstructions) {
  Saloon saloon;
  saloon.Keys("x5I");
  saloon.SysopEndsCall();
  EXPECT_NE(saloon.Visit(100), -1);
  EXPECT_EQ(saloon.Text(10, 4, 59), "Use the numeric key pad to move between cards. Press 'H' to");
  EXPECT_EQ(saloon.Text(12, 4, 35), "Jacks or better to recieve pay off.");
  EXPECT_EQ(saloon.Text(19, 4, 28), "Four of a kind pays---> 15:1");
  EXPECT_EQ(saloon.Text(21, 4, 28), "A royal flush pays----> 50:1");
}

TEST(PokerSaloon, InstructionsReturnToTheMenuAndQLeaves) {
  Saloon saloon;
  saloon.Keys("i q");
  EXPECT_EQ(saloon.Visit(100), -1);
  EXPECT_EQ(saloon.Text(10, 4, 40), "Hey! A video poker game. (Video poker?!)");
  EXPECT_EQ(saloon.Text(11, 4, 32), "(P)lay - (I)nstructions - (Q)uit");
  EXPECT_EQ(saloon.AttrAt(11, 14) & 0x07, 4) << "key letters in red";
}

TEST(PokerSaloon, MainMenuKeySOpensTheSaloonAndQComesBack) {
  Saloon saloon(true);
  // The main menu drops keys typed ahead, so each comes when its screen is up.
  saloon.rig.Keys("s", 1s);
  saloon.rig.Keys("q", 2s);
  saloon.rig.Keys("q", 3s);
  saloon.rig.Keys("x", 4s);
  EXPECT_EQ(saloon.rig.Play([](Game& g) { MainLoop(g); }), 0);
  const std::string sent = saloon.Sent();
  size_t menu = sent.find("Hey! A video poker game. (");
  ASSERT_NE(menu, std::string::npos);
  EXPECT_NE(sent.find("( )aloon", menu), std::string::npos) << "the main menu again";
}

TEST(PokerTable, ShowsTheHintTheKeyLineTheGoldAndTheCardBacks) {
  Saloon saloon;
  saloon.Keys("P");
  saloon.SysopEndsCall();
  EXPECT_NE(saloon.Visit(1234), -1);
  EXPECT_EQ(saloon.Text(10, 4, 51), "Num Lock - MUST be on - use numeric key pad to move");
  EXPECT_EQ(saloon.Text(11, 4, 50), std::string(50, ' '));
  EXPECT_EQ(saloon.Text(12, 4, 29), "(D)eal, (H)old a card, (Q)uit");
  EXPECT_EQ(saloon.Text(12, 50, 16), "Gold: 1234      ");
  for (int col : {15, 25, 35, 45, 55}) {
    EXPECT_EQ(saloon.Text(15, col, 9), "\xda" + std::string(7, '\xc4') + "\xbf") << col;
    EXPECT_EQ(saloon.Text(18, col, 9), "\xb3" + std::string(7, ' ') + "\xb3") << col;
    EXPECT_EQ(saloon.Text(21, col, 9), "\xc0" + std::string(7, '\xc4') + "\xd9") << col;
    EXPECT_EQ(saloon.AttrAt(18, col + 2), 0x14) << "red on blue";
  }
}

TEST(PokerTable, EveryHandStartsWithTheCardBacksOverTheLastFaces) {
  Saloon saloon;
  saloon.Keys("P" + HandKeys("10", "H"));
  saloon.SysopEndsCall();
  EXPECT_NE(saloon.Visit(100), -1);
  EXPECT_EQ(saloon.Text(15, 16, 1), "\xc4") << "the two of hearts is covered";
  EXPECT_EQ(saloon.Text(18, 17, 4), "    ") << "and its HOLD label";
  EXPECT_EQ(saloon.AttrAt(18, 17), 0x14);
  EXPECT_EQ(saloon.Text(12, 50, 16), "Gold: 90        ");
}

TEST(PokerTable, WagerEqualToGoldLeavesNothingAndTheNextHandEnds) {
  Saloon saloon;
  saloon.Keys("P" + HandKeys("50") + "  ");
  EXPECT_EQ(saloon.Visit(50), -1);
  EXPECT_EQ(saloon.Gold(), 0);
  EXPECT_EQ(saloon.Text(12, 50, 16), "Gold: 0         ");
  EXPECT_EQ(saloon.Text(13, 40, 27), "You don't have enough gold!");
}

TEST(PokerTable, GoldBelowOneLeavesWithTheMessage) {
  Saloon saloon;
  saloon.Keys("P  ");
  EXPECT_EQ(saloon.Visit(0), -1);
  EXPECT_EQ(saloon.Text(13, 40, 27), "You don't have enough gold!");
  EXPECT_EQ(saloon.AttrAt(13, 40) & 0x07, 3) << "in cyan";
  EXPECT_EQ(saloon.rig.random.seeds, 0) << "no cards dealt";
}

TEST(PokerTable, ChecksTheTimeLeftAtTheStartOfEveryHand) {
  Saloon saloon(false, "3");
  saloon.Keys("P  ");
  EXPECT_NE(saloon.Visit(100), -1);
  EXPECT_EQ(saloon.Text(15, 12, 20), "You are out of time ");
  EXPECT_EQ(saloon.rig.random.seeds, 0) << "no cards dealt";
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
    Saloon saloon;
    saloon.Keys("P" + HandKeys(c.typed) + "Q");
    EXPECT_EQ(saloon.Visit(c.gold), -1) << c.typed;
    EXPECT_EQ(saloon.Gold(), c.after) << c.typed;
  }
}

TEST(PokerWager, AsksAgainUntilTheGoldCoversANumberOtherThanZero) {
  Saloon saloon(true);
  // Too much (with its message and a key), zero, no number, then 5.
  saloon.Keys("P 30\r 0\rab\r5\rD Q");
  EXPECT_EQ(saloon.Visit(20), -1);
  EXPECT_EQ(saloon.Gold(), 15);
  EXPECT_EQ(Count(saloon.Sent(), "Wager how much: "), 4);
  EXPECT_EQ(Count(saloon.Sent(), "You don't have enough gold!"), 1);
  EXPECT_EQ(saloon.Text(13, 40, 30), std::string(30, ' ')) << "the line is cleared";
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
    Saloon saloon;
    saloon.Deal(kNothing, c.finalHand);
    saloon.Keys("P" + HandKeys(c.wager) + "Q");
    EXPECT_EQ(saloon.Visit(c.gold), -1) << c.finalHand;
    EXPECT_EQ(saloon.Gold(), c.after) << c.finalHand << " " << c.wager;
    std::string shown = "Gold: " + NumText(c.after);
    EXPECT_EQ(saloon.Text(12, 50, static_cast<int>(shown.size())), shown)
        << "on the next hand's gold line";
  }
}

TEST(PokerTable, DealShowsTheIndicesInBlackOrRed) {
  Saloon saloon;
  saloon.Deal("10S KH 2C QD AS", kNothingEither);
  saloon.Keys("P 10\r");
  saloon.SysopEndsCall();
  EXPECT_NE(saloon.Visit(100), -1);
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
    EXPECT_EQ(saloon.Text(15, c.col, len), c.value) << c.col;
    EXPECT_EQ(saloon.Text(16, c.col, 1), std::string(1, c.glyph)) << c.col;
    EXPECT_EQ(saloon.Text(20, c.col + 6, len), c.value) << c.col;
    EXPECT_EQ(saloon.Text(21, c.col + 6, 1), std::string(1, c.glyph)) << c.col;
    EXPECT_EQ(saloon.AttrAt(15, c.col), c.attr) << c.col;
    EXPECT_EQ(saloon.AttrAt(21, c.col + 6), c.attr) << c.col;
  }
  EXPECT_EQ(saloon.FrameColumn(), 14) << "the first card is selected";
  EXPECT_EQ(saloon.Gold(), 90);
}

TEST(PokerHold, HeldCardsStayAndTheOthersAreReplaced) {
  Saloon saloon(true);
  saloon.Deal("KH KC KD QS QH", "2C 3C 4C 9S 8S");
  // Hold the three kings; hold the first queen and let it go again.
  saloon.Keys("P 10\rH6H6H6HHD");
  saloon.SysopEndsCall();
  EXPECT_NE(saloon.Visit(100), -1);
  EXPECT_EQ(saloon.Text(18, 17, 4), "HOLD");
  EXPECT_EQ(saloon.Text(18, 27, 4), "HOLD");
  EXPECT_EQ(saloon.Text(18, 37, 4), "HOLD");
  EXPECT_EQ(saloon.Text(18, 47, 4), "    ");
  EXPECT_EQ(saloon.Text(15, 16, 1) + saloon.Text(15, 26, 1) + saloon.Text(15, 36, 1), "KKK");
  EXPECT_EQ(saloon.Text(15, 46, 2), "9 ");
  EXPECT_EQ(saloon.Text(20, 62, 2), "8 ");
  EXPECT_EQ(saloon.AttrAt(15, 46), 0x70) << "a spade in black on white";
  EXPECT_EQ(saloon.Gold(), 140) << "three kings pay 5";
  EXPECT_EQ(saloon.FrameColumn(), 0) << "the frame is hidden after D";
  const std::string sent = saloon.Sent();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), '\a'), 5) << "a bell for every H";
  EXPECT_EQ(saloon.rig.console.tones, 0);
}

TEST(PokerHold, DrawWithoutHoldsReplacesAllFiveAndClearsATensDigit) {
  Saloon saloon;
  saloon.Deal("10S 10H 2C 3D 4S", "7C 8D JH QS AH");
  saloon.Keys("P 10\rD");
  saloon.SysopEndsCall();
  EXPECT_NE(saloon.Visit(100), -1);
  EXPECT_EQ(saloon.Text(15, 16, 2), "7 ");
  EXPECT_EQ(saloon.Text(20, 22, 2), "7 ");
  EXPECT_EQ(saloon.Text(15, 26, 2), "8 ");
  EXPECT_EQ(saloon.Text(16, 26, 1), std::string(1, kDiamondGlyph));
  EXPECT_EQ(saloon.Text(15, 36, 1) + saloon.Text(15, 46, 1) + saloon.Text(15, 56, 1), "JQA");
  EXPECT_EQ(saloon.AttrAt(15, 26), 0x74) << "a diamond in red on white";
}

TEST(PokerHold, QDuringTheHoldPhaseIsIgnored) {
  Saloon saloon;
  saloon.Deal(kNothing, "AH AC 3D 4S 9H");
  saloon.Keys("P" + HandKeys("10", "Qq") + "Q");
  EXPECT_EQ(saloon.Visit(100), -1);
  EXPECT_EQ(saloon.Gold(), 100) << "the hand was played to its end";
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
      {{256 + scan::kLeft}, 54},
      {{256 + scan::kRight, 256 + scan::kRight}, 34},
      {{'4', 'x', '8', '2'}, 54},
  };
  for (const Case& c : cases) {
    Saloon saloon;
    saloon.Keys("P 10\r");
    for (int key : c.keys)
      if (key > 255)
        saloon.rig.console.ScanKey(key - 256);
      else
        saloon.Keys(std::string(1, static_cast<char>(key)));
    saloon.Keys("H");
    saloon.SysopEndsCall();
    EXPECT_NE(saloon.Visit(100), -1);
    EXPECT_EQ(saloon.FrameColumn(), c.column);
    EXPECT_EQ(saloon.rig.Screen().At(22, c.column + 10).ch, 0xd9) << c.column;
    for (int col = 14; col <= 54; col += 10)
      EXPECT_EQ(saloon.Text(18, col + 3, 4), col == c.column ? "HOLD" : "    ") << c.column;
  }
}

TEST(PokerFrame, CallersCursorKeysMoveTheFrame) {
  Saloon saloon(true);
  saloon.Keys("P 10\r\x1b[DH");
  saloon.SysopEndsCall();
  EXPECT_NE(saloon.Visit(100), -1);
  EXPECT_EQ(saloon.FrameColumn(), 54);
  EXPECT_EQ(saloon.Text(18, 57, 4), "HOLD");
  EXPECT_EQ(saloon.Gold(), 90) << "no arrow press draws";
}
