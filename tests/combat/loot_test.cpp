/*
 * Checks the gold and the healing potion a won battle brings. GoldFound is tested alone at both
 * ends of its range; CollectLoot is played on a rig with scripted draws and keys, and its effect
 * on health, purse and screen is compared.
 */
#include "combat/loot.h"

#include <gtest/gtest.h>

#include "combat/opponent.h"
#include "combat/screen_expect.h"
#include "support/fakes.h"
#include "support/rig.h"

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
    // Draws of 0 and just under 1 give the ends of each range. Each script holds one value but
    // serves two calls, so it must keep giving that value.
    ScriptedRandom lowest({0.0}), highest({0.99999});
    EXPECT_EQ(GoldFound(lowest, c.cls, base, false), c.low) << c.cls;
    EXPECT_EQ(GoldFound(highest, c.cls, base, false), c.high) << c.cls;
    EXPECT_EQ(GoldFound(lowest, c.cls, base, true), c.potionLow) << c.cls;
    EXPECT_EQ(GoldFound(highest, c.cls, base, true), c.potionHigh) << c.cls;
  }
}

// The potion: a roll of 8 or 9, then 87 gold from the weakest opponent, then
// a key, then the potion's points.
TEST(CollectLoot, PotionHealsUpToTheMaximum) {
  // Reaching the maximum exactly counts as restored to maximum: 15 + 5 = 20 of 20, while 14 + 5 =
  // 19 still names the points. 39 + 14 is held at 40.
  struct {
    int16_t health, maxHealth;
    int potion;
    int16_t healthAfter;
    int messageColumn;
    const char* message;
  } cases[] = {{10, 20, 5, 15, 24, "It restored 5 health points."},
               {15, 20, 5, 20, 22, "It restored your health to maximum."},
               {14, 20, 5, 19, 24, "It restored 5 health points."},
               {19, 40, 14, 33, 24, "It restored 14 health points."},
               {39, 40, 14, 40, 22, "It restored your health to maximum."}};
  for (auto c : cases) {
    SCOPED_TRACE(c.message);
    Rig rig;
    rig.Start();
    auto& p = rig.game->player;
    p.health = c.health;
    p.maxHealth = c.maxHealth;
    p.gold = 10;
    // No battle has run here to set the loot base, so the test sets the one for class 0.
    rig.game->lootBase = StakesOf(0).lootBase;
    // The last draw aims at the middle of the wanted slot out of 14, away from rounding at its
    // edges: for 5 points, 4.5 / 14 scales back to 4.5, the fifth slot.
    rig.random.draws = {0.8, 0.0, 0.0, (c.potion - 0.5) / 14};
    rig.Keys(" ", 1s);
    rig.Keys(" ", 2s);
    EXPECT_EQ(rig.Play(CollectLoot), -1);
    EXPECT_EQ(p.health, c.healthAfter);
    EXPECT_EQ(p.gold, 10 + 87);
    EXPECT_EQ(rig.random.seeds, 1);
    EXPECT_TEXT_AT(rig, 21, 12,
                   std::string(6, ' ') + "You found and drank a magic healing potion.");
    EXPECT_TEXT_AT(rig, 22, c.messageColumn, std::string_view(c.message));
  }
}

// 32700 + 748 = 33448 would not fit in 16 bits, so the purse stops at 32767. The message still
// names the full 748 found.
TEST(CollectLoot, GoldStopsAt32767) {
  Rig rig;
  rig.Start();
  rig.game->player.gold = 32700;
  rig.game->player.opponentClass = 3;
  rig.game->lootBase = StakesOf(3).lootBase;
  rig.random.draws = {0.0};
  rig.Keys(" ", 1s);
  rig.Play(CollectLoot);
  EXPECT_EQ(rig.game->player.gold, 32767);
  EXPECT_TEXT_AT(rig, 21, 12, "You found 748 gold coins on your opponents bloody body");
}

}  // namespace
