/*
 * Plays visits to the armour and weapon shops with scripted keys, then compares the player's
 * record, the bells sent and the text on the screen. The purchase table drives both shops through
 * one loop, each row on a new rig, so no gold or gear carries over. Two further tests read the
 * price lists. Keys have to be queued before Play, which runs the shop to its end.
 */
#include "combat/shops.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "combat/screen_expect.h"
#include "support/rig.h"

namespace {

struct ShopCase {
  const char* what;
  void (*shop)(Game&);
  int16_t gold, armour, weapon;
  const char* keys;
  // Gold falls by the full price whatever was worn before: 4000 with plate on, less 500 for
  // leather, leaves 3500 and armour 1.
  int16_t goldAfter, armourAfter, weaponAfter;
  int bells;
  int row20Column;  // where the shop's answer stands, 0 for none
  const char* row20Text;
};

const ShopCase kShopCases[] = {
    {"exact price buys and leaves 0", ArmourShop, 1000, 0, 0, "c ", 0, 2, 0, 0, 19,
     "You now have on a suit of Chain Mail armor."},
    {"cheaper armour replaces dearer, no refund", ArmourShop, 4000, 3, 0, "l ", 3500, 1, 0, 0, 20,
     "You now have on a suit of Leather armor."},
    {"buying what is owned charges again", WeaponShop, 1000, 0, 1, "s ", 500, 0, 1, 0, 20,
     "The Short Sword feels good in your hand."},
    {"other keys are ignored until an item key", WeaponShop, 4000, 0, 0, "xq9m ", 0, 0, 3, 0, 20,
     "With this Mace they don't stand a chance."},
    {"too little gold rings and refuses", WeaponShop, 1499, 0, 0, "b ", 1499, 0, 0, 1, 27,
     "You don't have enough gold!"},
    {"too little gold for armour", ArmourShop, 3999, 1, 0, "P ", 3999, 1, 0, 1, 26,
     "You don't have enough gold!"},
    // After the refusal the next key only answers the key prompt.
    {"a refusal ends the visit", WeaponShop, 600, 0, 0, "bs", 600, 0, 0, 1, 27,
     "You don't have enough gold!"},
    {"N rings and leaves", ArmourShop, 5000, 0, 2, "n ", 5000, 0, 2, 1, 0, ""},
};

TEST(Shops, Purchases) {
  for (const auto& c : kShopCases) {
    SCOPED_TRACE(c.what);
    // The bells are counted in the bytes sent to the caller, so this rig needs a remote link.
    Rig rig(true);
    rig.Start();
    auto& player = rig.game->player;
    player.gold = c.gold;
    player.armour = c.armour;
    player.weapon = c.weapon;
    rig.Keys(c.keys);
    // Play gives -1 when the shop returns by itself; a call that ends early, as on a lost carrier,
    // gives 0 instead.
    EXPECT_EQ(rig.Play(c.shop), -1);
    EXPECT_EQ(player.gold, c.goldAfter);
    EXPECT_EQ(player.armour, c.armourAfter);
    EXPECT_EQ(player.weapon, c.weaponAfter);
    const std::string& sent = rig.Caller().sent;
    EXPECT_EQ(std::count(sent.begin(), sent.end(), '\a'), c.bells);
    // A visit left with N gives no answer on row 20, so its column of 0 skips the check.
    if (c.row20Column) {
      EXPECT_TEXT_AT(rig, 20, c.row20Column, std::string_view(c.row20Text));
    }
  }
}

TEST(Shops, ArmourShopScreen) {
  Rig rig;
  rig.Start();
  rig.game->player.gold = 1234;
  // N leaves without buying, so the price list stays on the screen to be read; the blank answers
  // the key prompt that follows.
  rig.Keys("n ");
  rig.Play(ArmourShop);
  EXPECT_TEXT_AT(rig, 9, 28, "You have 1234 gold coins.");
  EXPECT_TEXT_AT(rig, 12, 24, "(L)eather costs 500 gold coins.");
  EXPECT_TEXT_AT(rig, 13, 24, "(C)hain mail costs 1000 gold coins.");
  EXPECT_TEXT_AT(rig, 14, 24, "(P)late costs 4000 gold coins.");
  EXPECT_TEXT_AT(rig, 18, 20, "Buy which type of armor (L, C, P, 'N'= NONE)");
  // The window's reset leaves the keys in plain red on white.
  EXPECT_EQ(rig.AttrAt(13, 25), 0x74);
}

TEST(Shops, WeaponShopScreen) {
  Rig rig;
  rig.Start();
  rig.Keys("n ");
  rig.Play(WeaponShop);
  EXPECT_TEXT_AT(rig, 12, 24, "(S)hort sword costs 500 gold coins.");
  EXPECT_TEXT_AT(rig, 13, 24, "(B)road sword costs 1500 gold coins.");
  EXPECT_TEXT_AT(rig, 14, 24, "(M)ace costs 4000 gold coins.");
  EXPECT_TEXT_AT(rig, 18, 19, "Buy which type of weapon (S, B, M, 'N'= NONE)");
}

}  // namespace
