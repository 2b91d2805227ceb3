#include "poker/poker_table.h"

#include <cmath>
#include <initializer_list>
#include <iterator>
#include <string>

#include "base/text.h"
#include "game/game.h"
#include "game/screen_text.h"
#include "game/screens.h"
#include "game/time_left.h"
#include "poker/deck.h"
#include "poker/hand_ranking.h"
#include "term/key_decoder.h"

namespace {

// Left columns of the five cards, leftmost position first.
constexpr int16_t kCardColumns[] = {15, 25, 35, 45, 55};
constexpr int kCardCount = static_cast<int>(std::size(kCardColumns));

constexpr const char* kInstructions[] = {
    "Use the numeric key pad to move between cards. Press 'H' to",
    "hold a card and 'D' when finished.",
    "Jacks or better to recieve pay off.",
    "One pair pays---------> 1:1",
    "Two pair pays---------> 2:1",
    "A straight pays-------> 4:1",
    "Three of a kind pays--> 5:1",
    "A flush pays----------> 7:1",
    "A full house pays-----> 10:1",
    "Four of a kind pays---> 15:1",
    "A straight flush pays-> 20:1",
    "A royal flush pays----> 50:1",
};

const std::string kLeftKey = ScanKeyText(scan::kLeft);
const std::string kRightKey = ScanKeyText(scan::kRight);

const std::string kBlanks30(30, ' ');

// gold + wager x factor, worked in single precision like the wager itself,
// rounded to the nearest whole number (a half to the even one) and held
// within the 16-bit field, so a large win stops at 32767.
int16_t GoldPlusWager(int16_t gold, float wager, int factor) {
  float sum = static_cast<float>(gold) + wager * static_cast<float>(factor);
  return SaturatingAdd(gold, RoundHalfEven(sum) - gold);
}

class PokerTable {
 public:
  explicit PokerTable(Game& game) : game_(game), door_(game.door), c_(game.colours) {}

  void Open();
  // Hands one after another until the caller leaves or runs out of gold.
  void Play();

 private:
  // False when the caller leaves instead of starting the hand.
  bool PlayHand();
  void ShowGold();
  void DrawCardBacks();
  void DrawCardFaces();
  void TakeWager();
  void Stake();
  const std::string& SuitColour(const HandPosition& position) const;
  void PaintIndices(int col, int rowOffset, const HandPosition& position, bool clearTenDigit);
  // The selection frame stands one column left of its card.
  int FrameColumn() const { return kCardColumns[selected_] - 1; }
  void ShowFrame();
  void HideFrame();
  void MoveFrame(int step);
  void ToggleHold();
  void HoldPhase();
  void DrawAndRepaint();
  void PayOut();
  void EndHand();

  Game& game_;
  Door& door_;
  const Colours& c_;
  Deck deck_{};
  PokerHand hand_;
  int selected_ = 0;  // the position the frame stands round, 0 the leftmost
  float wager_ = 0;
};

void PokerTable::Open() {
  door_.DoorLocate(10, 4);
  door_.DoorPrint(std::string(50, ' '));
  door_.DoorLocate(11, 4);
  door_.DoorPrint(std::string(50, ' '));
  door_.DoorLocate(10, 4);
  door_.DoorPrint(c_.FgBlue + "Num Lock - MUST be on - use numeric key pad to move");
  door_.DoorLocate(12, 4);
  door_.DoorPrint(c_.FgCyan + "( )eal, ( )old a card, ( )uit");
  door_.DoorPrint(c_.FgRed);
  PrintKeyLetters(game_, 12, {{'D', 5}, {'H', 13}, {'Q', 28}});
}

void PokerTable::Play() {
  while (PlayHand()) {
  }
}

bool PokerTable::PlayHand() {
  ShowGold();
  door_.DoorPrint(c_.ColourReset);
  DrawCardBacks();
  std::string key = door_.DoorGetKey();
  CheckTimeLeft(game_);
  if (MenuKey(key) == 'Q') {
    door_.DoorPrint(c_.BgBlack + c_.FgWhite);
    return false;
  }
  if (game_.player.gold < 1) {
    door_.DoorLocate(13, 40);
    door_.DoorPrint(c_.FgCyan + "You don't have enough gold!");
    PressAnyKey(game_);
    return false;
  }
  TakeWager();
  Stake();
  DrawCardFaces();
  HoldPhase();
  DrawAndRepaint();
  PayOut();
  EndHand();
  return true;
}

void PokerTable::ShowGold() {
  door_.DoorLocate(12, 50);
  door_.DoorPrint(std::string(16, ' '));
  door_.DoorLocate(12, 50);
  door_.DoorPrint(c_.FgBlue + "Gold: " + c_.ColourBright + c_.FgYellow +
                  NumText(game_.player.gold));
}

void PokerTable::DrawCardBacks() {
  for (int16_t col : kCardColumns) DrawWindow(game_, 15, 20, col, 7, 1, c_.FgRed, c_.BgBlue, 0);
}

// Asks until the caller types a number other than 0 that the gold covers;
// a minus sign is dropped and a fraction kept.
void PokerTable::TakeWager() {
  while (true) {
    door_.DoorPrint(c_.BgBlack);
    door_.DoorLocate(13, 40);
    door_.DoorPrint(kBlanks30);
    door_.DoorLocate(13, 41);
    std::string text;
    int maxLength = 3;
    door_.DoorInputLine(c_.FgYellow + "Wager how much: ", c_.BgBlue + c_.FgWhite, text, maxLength);
    wager_ = std::fabs(static_cast<float>(ParseTypedNumber(text)));
    if (wager_ == 0) continue;
    if (wager_ <= game_.player.gold) return;
    door_.DoorLocate(13, 40);
    door_.DoorPrint(c_.FgCyan + "You don't have enough gold!");
    PressAnyKey(game_);
    door_.DoorLocate(13, 40);
    door_.DoorPrint(kBlanks30);
  }
}

void PokerTable::Stake() {
  game_.player.gold = GoldPlusWager(game_.player.gold, wager_, -1);
  door_.DoorLocate(13, 40);
  door_.DoorPrint(kBlanks30);
  ShowGold();
}

void PokerTable::DrawCardFaces() {
  // Every hand's shuffle is seeded anew from the time of day.
  DealHand(deck_, hand_, game_.random, door_.DoorClock().SecondsOfDay());
  door_.DoorPrint(c_.ColourReset);
  for (int16_t col : kCardColumns) DrawWindow(game_, 15, 20, col, 7, 0, c_.FgWhite, c_.BgWhite, 0);
  door_.DoorPrint(c_.FgRed);
  for (size_t i = 0; i < hand_.size(); ++i) PaintIndices(kCardColumns[i] + 1, 0, hand_[i], false);
  for (size_t i = 0; i < hand_.size(); ++i) PaintIndices(kCardColumns[i] + 7, 5, hand_[i], false);
  selected_ = 0;
  ShowFrame();
}

const std::string& PokerTable::SuitColour(const HandPosition& position) const {
  bool black = position.suitGlyph == kSpadeGlyph || position.suitGlyph == kClubGlyph;
  return black ? c_.FgBlack : c_.FgRed;
}

// The value and the suit of one corner: the upper left one at rows 15 and
// 16, the lower right one five rows further down. A repaint clears the
// second digit a 10 may have left.
void PokerTable::PaintIndices(int col, int rowOffset, const HandPosition& position,
                              bool clearTenDigit) {
  door_.DoorPrint(SuitColour(position));
  door_.DoorLocate(15 + rowOffset, col);
  door_.DoorPrint(position.valueText);
  if (clearTenDigit && position.valueText.size() == 1) door_.DoorPrint(" ");
  door_.DoorLocate(16 + rowOffset, col);
  door_.DoorPrint(std::string(1, position.suitGlyph));
}

void PokerTable::ShowFrame() {
  door_.DoorPrint(c_.BgBlack + c_.ColourBlink + c_.FgYellow);
  door_.DoorBox(14, FrameColumn(), 21, FrameColumn() + 10, 1);
}

// The same single line in black on black.
void PokerTable::HideFrame() {
  door_.DoorPrint(c_.BgBlack + c_.FgBlack);
  door_.DoorBox(14, FrameColumn(), 21, FrameColumn() + 10, 0);
}

// One card left or right, wrapping round at either end.
void PokerTable::MoveFrame(int step) {
  HideFrame();
  if (step < 0)
    selected_ = selected_ > 0 ? selected_ - 1 : kCardCount - 1;
  else
    selected_ = selected_ < kCardCount - 1 ? selected_ + 1 : 0;
  ShowFrame();
}

void PokerTable::ToggleHold() {
  door_.DoorBell();
  door_.DoorPrint(c_.BgWhite + c_.FgRed);
  HandPosition& position = hand_[selected_];
  bool held = position.holdFlag != 0;
  position.holdFlag = held ? 0 : -1;
  position.heldCard = held ? "" : position.valueText + position.suitGlyph;
  door_.DoorLocate(18, FrameColumn() + 3);
  door_.DoorPrint(held ? "    " : "HOLD");
}

// Until D: H holds or releases the selected card, 4 and 6 (or the cursor
// keys) move the selection; every other key, Q as well, is ignored.
void PokerTable::HoldPhase() {
  while (true) {
    std::string key = door_.DoorGetKey();
    char c = MenuKey(key);
    if (c == 'D') break;
    if (c == 'H')
      ToggleHold();
    else if (c == '4' || key == kLeftKey)
      MoveFrame(-1);
    else if (c == '6' || key == kRightKey)
      MoveFrame(+1);
  }
  door_.DoorPrint(c_.ColourReset);
  HideFrame();
}

void PokerTable::DrawAndRepaint() {
  DrawCards(deck_, hand_, game_.random);
  for (size_t i = 0; i < hand_.size(); ++i) {
    if (hand_[i].holdFlag != 0) continue;
    door_.DoorPrint(c_.BgWhite);
    PaintIndices(kCardColumns[i] + 1, 0, hand_[i], true);
    door_.DoorPrint(c_.BgWhite);
    PaintIndices(kCardColumns[i] + 7, 5, hand_[i], true);
  }
}

// The stake is already taken: each multiplier pays the wager once more,
// rounded at every step.
void PokerTable::PayOut() {
  door_.DoorPrint(c_.ColourBright);
  for (int16_t m : EvaluateHand(hand_))
    game_.player.gold = GoldPlusWager(game_.player.gold, wager_, m);
}

void PokerTable::EndHand() {
  PressAnyKey(game_);
  for (HandPosition& position : hand_) {
    position.holdFlag = 0;
    position.heldCard.clear();
  }
  door_.DoorPrint(c_.ColourReset);
}

void OpeningMenu(Game& game) {
  Door& door = game.door;
  const Colours& c = game.colours;
  ScreenHeader(game);
  door.DoorPrint(c.FgBlue);
  door.DoorLocate(10, 4);
  door.DoorPrint("Hey! A video poker game. (" + c.FgYellow + "Video poker" + c.FgBlue + "?!)");
  door.DoorLocate(11, 4);
  door.DoorPrint(c.FgCyan + "( )lay - ( )nstructions - ( )uit");
  door.DoorPrint(c.FgRed);
  PrintKeyLetters(game, 11, {{'P', 5}, {'I', 14}, {'Q', 31}});
}

// P, I or Q; the menu ignores every other key without a sound.
char SaloonChoice(Door& door) {
  while (true) {
    char c = MenuKey(door.DoorGetKey());
    if (c == 'P' || c == 'I' || c == 'Q') return c;
  }
}

}  // namespace

void PokerSaloon(Game& game) {
  game.door.DoorPrint(game.colours.ColourBright);
  while (true) {
    OpeningMenu(game);
    char key = SaloonChoice(game.door);
    if (key == 'Q') return;
    if (key == 'I') {
      PokerInstructions(game);
      continue;
    }
    PokerTable table(game);
    table.Open();
    table.Play();
    return;
  }
}

void PokerInstructions(Game& game) {
  ScreenHeader(game);
  int row = 10;
  for (const char* line : kInstructions) {
    game.door.DoorLocate(row++, 4);
    game.door.DoorPrint(line);
  }
  PressAnyKey(game);
}
