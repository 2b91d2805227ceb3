#include "combat/loot.h"

#include <gtest/gtest.h>

#include "combat/opponent.h"
#include "support/fakes.h"

namespace {

TEST(GoldFound, RangesPerClassWithAndWithoutPotion) {
  struct {
    int16_t cls;
    int16_t low, high, potionLow, potionHigh;
  } cases[] = {{0, 134, 514, 87, 279},
               {1, 318, 1114, 219, 619},
               {2, 498, 1774, 339, 979},
               {3, 748, 2144, 574, 1274}};
  for (auto c : cases) {
    int16_t base = StakesOf(c.cls).lootBase;
    ScriptedRandom lowest({0.0}), highest({0.99999});
    EXPECT_EQ(GoldFound(lowest, c.cls, base, false), c.low) << c.cls;
    EXPECT_EQ(GoldFound(highest, c.cls, base, false), c.high) << c.cls;
    EXPECT_EQ(GoldFound(lowest, c.cls, base, true), c.potionLow) << c.cls;
    EXPECT_EQ(GoldFound(highest, c.cls, base, true), c.potionHigh) << c.cls;
  }
}

}  // namespace
