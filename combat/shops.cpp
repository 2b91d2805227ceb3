/*
 * Runs the armour and weapon shops through one routine fed by two constant descriptions. RunShop
 * draws the stock and the player's gold, waits for an item key or N, and lets Sell compare the
 * price, take the gold and record the purchase. Each description points at the player field it
 * changes, which is how the same selling code serves both kinds of gear.
 */
#include "combat/shops.h"

#include <array>
#include <span>
#include <string>

#include "base/text.h"
#include "game/game.h"
#include "game/gear.h"
#include "game/screen_text.h"
#include "game/screens.h"

namespace {

// What sets one shop apart from the other.
struct Shop {
  std::span<const GearItem> items;  // the three for sale, in table order
  int16_t PlayerRecord::*owned;
  std::string_view prompt;
  std::string_view keyList;
  int promptColumn;
  // Indexed like items: the column where each item's purchase message starts.
  std::array<int, 3> messageColumns;
  int refusalColumn;
};

// The subspan skips table entry 0, so shop item 0 is kArmours[1]; Sell adds the 1 back.
constexpr Shop kArmourShop{std::span(kArmours).subspan(1, 3),
                           &PlayerRecord::armour,
                           "Buy which type of armor (",
                           "L, C, P, 'N'= NONE",
                           20,
                           {20, 19, 20},
                           26};
constexpr Shop kWeaponShop{std::span(kWeapons).subspan(1, 3),
                           &PlayerRecord::weapon,
                           "Buy which type of weapon (",
                           "S, B, M, 'N'= NONE",
                           19,
                           {20, 19, 20},
                           27};

void DrawShop(Game& game, const Shop& shop) {
  const Colours& c = game.colours;
  std::string gold = NumText(game.player.gold);
  ScreenHeader(game);
  game.door.DoorPrint(c.ColourBright + c.FgBlue);
  PrintAt(game, 9, 28, "You have " + c.FgYellow + gold + c.FgBlue + " gold coins.");
  DrawWindow(game, 11, 14, 20, 40, 2, c.FgBlue, c.BgWhite, 0);
  game.door.DoorPrint(c.ColourReset + c.FgBlue + c.BgWhite);
  for (int i = 0; i < 3; ++i) PrintAt(game, 12 + i, 24, shop.items[i].shopLine);
  game.door.DoorPrint(c.FgRed);
  for (int i = 0; i < 3; ++i) PrintAt(game, 12 + i, 25, std::string(1, shop.items[i].key));
  game.door.DoorLocate(18, shop.promptColumn);
  game.door.DoorPrint(c.ColourBright + c.FgBlue + c.BgBlack + std::string(shop.prompt) + c.FgRed +
                      std::string(shop.keyList) + c.FgBlue + ")");
}

// The item the key buys, or -1.
int ItemOfKey(const Shop& shop, char key) {
  for (int i = 0; i < 3; ++i)
    if (shop.items[i].key == key) return i;
  return -1;
}

void Sell(Game& game, const Shop& shop, int item) {
  const GearItem& gear = shop.items[item];
  auto& player = game.player;
  if (player.gold >= gear.price) {
    // The test above keeps the result from going below zero: 50 coins against a price of 50 leaves
    // 0.
    player.gold = SaturatingAdd(player.gold, -gear.price);
    // Stores the gear table's index, not the shop's: the first item on sale becomes 1. It replaces
    // whatever was owned, with nothing paid back.
    player.*shop.owned = static_cast<int16_t>(item + 1);
    PrintAt(game, 20, shop.messageColumns[item], gear.purchaseMessage);
  } else {
    game.door.DoorBell();
    PrintAt(game, 20, shop.refusalColumn, "You don't have enough gold!");
  }
}

// One visit sells at most one item; a refusal or N also ends it.
void RunShop(Game& game, const Shop& shop) {
  DrawShop(game, shop);
  for (;;) {
    char key = UpperKey(game);
    if (int item = ItemOfKey(shop, key); item >= 0) {
      Sell(game, shop, item);
      break;
    }
    // Other keys fall through and are read again without a sound.
    if (key == 'N') {
      game.door.DoorBell();
      break;
    }
  }
  // Reached after a sale, a refusal and N alike, so the message stays up until a key is pressed.
  PressAnyKey(game);
}

}  // namespace

void ArmourShop(Game& game) {
  RunShop(game, kArmourShop);
}
void WeaponShop(Game& game) {
  RunShop(game, kWeaponShop);
}
