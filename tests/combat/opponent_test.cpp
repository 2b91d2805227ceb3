/*
 * Checks the fighter MakeOpponent builds for each player class and the stakes that go with the
 * class. Each makeup row runs twice, once with a draw at the bottom of the random range and once
 * near its top, so one row pins both ends of each stat. The player's record decides the rest:
 * class, health, armour and weapon all shift the ranges.
 */
#include "combat/opponent.h"

#include <gtest/gtest.h>

#include "store/player_record.h"
#include "support/fakes.h"

namespace {

constexpr double kLowest = 0.0, kHighest = 0.99999;

struct MakeupCase {
  const char* what;
  PlayerRecord player;
  // Index 0 is the value due from the lowest draw, index 1 the one from the highest; the test's
  // `end` picks between them.
  int16_t health[2], armour[2], weapon[2];
};

PlayerRecord Player(int16_t cls, int16_t health, int16_t armour, int16_t weapon) {
  PlayerRecord p;
  p.opponentClass = cls;
  p.armour = armour;
  p.health = health;
  // Of a maximum of 40, a health of 20 is exactly half. In the class 0 rows only 20 gives the weak
  // 15 to 18; 19, 21 and 30 give 18 to 21.
  p.maxHealth = 40;
  p.weapon = weapon;
  return p;
}

const MakeupCase kMakeups[] = {
    {"fresh warrior meets a weak riff raff", Player(0, 20, 0, 0), {15, 18}, {0, 1}, {0, 1}},
    {"at 19 health the riff raff is full strength", Player(0, 19, 0, 0), {18, 21}, {0, 1}, {0, 1}},
    {"at 21 health too", Player(0, 21, 0, 0), {18, 21}, {0, 1}, {0, 1}},
    {"leather armours the riff raff", Player(0, 30, 1, 1), {18, 21}, {1, 2}, {0, 1}},
    {"a broad sword arms the riff raff", Player(0, 30, 0, 2), {18, 21}, {0, 1}, {1, 2}},
    {"fighter", Player(1, 20, 3, 3), {25, 29}, {2, 3}, {1, 2}},
    {"warrior", Player(2, 20, 0, 0), {30, 39}, {2, 3}, {1, 3}},
    {"the king's chosen", Player(3, 20, 0, 0), {30, 49}, {2, 4}, {2, 3}},
};

TEST(MakeOpponent, RangesPerClass) {
  for (const auto& c : kMakeups) {
    for (int end : {0, 1}) {
      ScriptedRandom random({end ? kHighest : kLowest});
      Opponent o = MakeOpponent(random, c.player);
      EXPECT_EQ(o.classNumber, c.player.opponentClass) << c.what;
      EXPECT_EQ(o.health, c.health[end]) << c.what;
      EXPECT_EQ(o.armour, c.armour[end]) << c.what;
      EXPECT_EQ(o.weapon, c.weapon[end]) << c.what;
    }
  }
}

TEST(MakeOpponent, ClassOutsideTheTableFightsAsTheNearestClass) {
  // The class reported is the one held to the table, 3 for 9 and 0 for -2, not the number in the
  // player's record.
  ScriptedRandom random({kLowest});
  EXPECT_EQ(MakeOpponent(random, Player(9, 20, 0, 0)).classNumber, 3);
  EXPECT_EQ(MakeOpponent(random, Player(-2, 20, 0, 0)).classNumber, 0);
}

TEST(StakesOf, LootBaseAndDoctorPricePerClass) {
  const ClassStakes expected[] = {{93, 10}, {197, 20}, {317, 30}, {347, 50}};
  for (int16_t cls = 0; cls < 4; ++cls) {
    EXPECT_EQ(StakesOf(cls).lootBase, expected[cls].lootBase) << cls;
    EXPECT_EQ(StakesOf(cls).doctorPrice, expected[cls].doctorPrice) << cls;
  }
}

}  // namespace
