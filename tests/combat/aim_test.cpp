/*
 * Checks how the column where the player's bar stops becomes a strength, and how the opponent
 * picks its target column from one or two random draws.
 */
#include "combat/aim.h"

#include <gtest/gtest.h>

#include "combat/damage.h"
#include "support/fakes.h"

namespace {

// Strength falls off evenly on both sides of column 40. The opponent's scale differs: there 40 is
// the light blow and 41 the normal one.
TEST(StrikeStrength, HeadColumnTable) {
  struct {
    int head;
    int16_t strength;
  } cases[] = {{3, kMiss},    {37, kMiss},  {38, kLight}, {39, kNormal}, {40, kBest},
               {41, kNormal}, {42, kLight}, {43, kMiss},  {76, kMiss}};
  for (auto c : cases) EXPECT_EQ(StrikeStrength(c.head), c.strength) << "head " << c.head;
}

// Over the four equally likely pairs of draws, count the strong blows.
int StrongBlowsInFour(int16_t playerArmour) {
  // Without a second draw only the first counts, so 2 of 4 pairs are strong. From armour 2 on, the
  // pair 0.25, 0.75 turns strong too, making 3.
  int strong = 0;
  for (double first : {0.25, 0.75})
    for (double second : {0.25, 0.75}) {
      ScriptedRandom random({first, second});
      if (OpponentStrength(OpponentTarget(random, playerArmour)) == kNormal) ++strong;
    }
  return strong;
}

TEST(OpponentAim, HeavyArmourDrawsTheLightBlowAgain) {
  EXPECT_EQ(StrongBlowsInFour(0), 2);
  EXPECT_EQ(StrongBlowsInFour(1), 2);
  EXPECT_EQ(StrongBlowsInFour(2), 3);
  EXPECT_EQ(StrongBlowsInFour(3), 3);
}

TEST(OpponentAim, SecondDrawOnlyAfterTheLightTarget) {
  ScriptedRandom strongFirst({0.75, 0.0});
  EXPECT_EQ(OpponentTarget(strongFirst, 3), 41);
  // One draw used: a strong first draw stands even against armour 3.
  EXPECT_EQ(strongFirst.next, 1u);

  ScriptedRandom lightTwice({0.0, 0.0});
  EXPECT_EQ(OpponentTarget(lightTwice, 2), 40);
  EXPECT_EQ(lightTwice.next, 2u);
  EXPECT_EQ(OpponentStrength(40), kLight);
}

}  // namespace
