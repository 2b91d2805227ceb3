/*
 * Plays whole visits to the doctor with scripted keys, then checks the warrior's health and gold
 * and the text left on the screen. The table covers how an answer is read, what is charged and
 * when the question is asked again; the two tests after it look at the screen's layout.
 */
#include "combat/doctor.h"

#include <gtest/gtest.h>

#include <string>

#include "combat/screen_expect.h"
#include "support/rig.h"

namespace {

struct DoctorCase {
  const char* what;
  const char* typed;  // every answer, each ended by ENTER, then a key for the prompt
  int16_t health, maxHealth, gold, price;
  int16_t healthAfter, goldAfter;
  int healedRow, healedColumn;  // where the doctor's sentence stands
};

// The purse is tested against the number asked for, but only the missing points are charged.
// Asking 9 at 20 gold needs 180, yet with 5 missing it costs 100 and leaves 80; with 179 it is
// refused.
const DoctorCase kDoctorCases[] = {
    {"empty answer heals nothing, still goes through", "\r ", 15, 20, 100, 10, 15, 100, 18, 14},
    {"full health charges nothing", "5\r ", 20, 20, 100, 10, 20, 100, 16, 3},
    {"asked 9 of 5 missing, 180 gold passes, costs 100", "9\r ", 15, 20, 180, 20, 20, 80, 16, 3},
    {"asked 9 of 5 missing, 179 gold refused, then none", "9\r\r ", 15, 20, 179, 20, 15, 179, 18,
     14},
    {"before any battle healing is free", "5\r ", 15, 20, 0, 0, 20, 0, 18, 14},
    {"12 asks for 12", "12\r ", 10, 30, 100, 1, 22, 88, 18, 14},
    {"1 and a letter asks for 1", "1x\r ", 10, 30, 100, 1, 11, 99, 18, 14},
    {"a letter and 1 asks for 0", "x1\r ", 10, 30, 100, 1, 10, 100, 18, 14},
    {"a negative count counts as 0", "-5\r ", 10, 30, 100, 10, 10, 100, 18, 14},
    {"too dear, then affordable", "6\r5\r ", 10, 20, 50, 10, 15, 0, 18, 14},
    {"gold below 0: an empty answer still leaves", "\r ", 15, 20, -10, 10, 15, -10, 18, 14},
};

// A started door with the player's health and purse and the doctor's price.
struct DoctorRig : Rig {
  // All four values have the same type, so swapped arguments would compile without a word. Keep
  // the order health, maximum, gold, price.
  DoctorRig(int16_t health, int16_t maxHealth, int16_t gold, int16_t price) {
    Start();
    game->player.health = health;
    game->player.maxHealth = maxHealth;
    game->player.gold = gold;
    game->doctorPrice = price;
  }
};

TEST(Doctor, Visits) {
  for (const auto& c : kDoctorCases) {
    SCOPED_TRACE(c.what);
    DoctorRig rig(c.health, c.maxHealth, c.gold, c.price);
    auto& player = rig.game->player;
    rig.Keys(c.typed);
    // -1 means the visit returned with the call still going; a call that ends gives its exit
    // status instead.
    EXPECT_EQ(rig.Play(Doctor), -1);
    EXPECT_EQ(player.health, c.healthAfter);
    EXPECT_EQ(player.gold, c.goldAfter);
    EXPECT_TEXT_AT(rig, c.healedRow, c.healedColumn,
                   "The Doctor heals your wounds & wounds your pocket book.");
    std::string goldLine = "Gold coins = " + std::to_string(c.goldAfter);
    // The gold line moves with the doctor's sentence: row 20 under a sentence on row 18, row 17
    // under one on row 16.
    int goldRow = c.healedRow == 18 ? 20 : 17, goldColumn = c.healedRow == 18 ? 32 : 3;
    EXPECT_TEXT_AT(rig, goldRow, goldColumn, goldLine);
  }
}

TEST(Doctor, ScreenShowsPurseHealthAndPrice) {
  DoctorRig rig(12, 28, 345, 30);
  // An empty answer buys nothing, so the screen must show the numbers the rig was given.
  rig.Keys("\r ");
  rig.Play(Doctor);
  EXPECT_TEXT_AT(rig, 9, 28, "You have 345 gold coins.");
  EXPECT_TEXT_AT(rig, 11, 22, "Your max possible health is----> [28]");
  EXPECT_TEXT_AT(rig, 12, 22, "Your current health is---------> [12]");
  EXPECT_TEXT_AT(rig, 14, 15, "The Doctor charges 30 gold coins per health point.");
  EXPECT_TEXT_AT(rig, 16, 27, "Buy how many health points?");
}

TEST(Doctor, RefusalWhenMoreThanMissingStandsOnRow16) {
  DoctorRig rig(18, 20, 10, 10);
  // 5 points would cost 50 of the 10 gold and are refused; 1 point costs 10 and passes. The
  // question starts at column 27, so just 24 characters of the refusal, columns 3 to 26, stay
  // visible.
  rig.Keys("5\r1\r ");
  rig.Play(Doctor);
  // The question is asked again over the end of the refusal.
  EXPECT_TEXT_AT(rig, 16, 3, "You can't afford that ma");
  EXPECT_EQ(rig.game->player.health, 19);
  EXPECT_EQ(rig.game->player.gold, 0);
}

}  // namespace
