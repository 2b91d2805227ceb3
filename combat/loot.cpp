/*
 * Pays the winner of a battle in gold and sometimes a potion, writing both straight into the
 * player record. Whether there is a potion is rolled first, because it halves the base from which
 * the gold is reckoned.
 */
#include "combat/loot.h"

#include <array>
#include <string>

#include "base/random.h"
#include "base/text.h"
#include "game/game.h"
#include "game/opponent_class_table.h"
#include "game/screen_text.h"
#include "game/screens.h"

namespace {

constexpr std::array<int16_t, 4> kClassBonus{40, 120, 180, 400};

// Two rolls in nine find a potion.
bool FindsPotion(Random& random) {
  return RandomBetween(random, 1, 9) >= 8;
}

void ShowGold(Game& game, int16_t found) {
  PrintAt(game, 21, 12,
          "You found " + NumText(found) + " gold coins on your opponents bloody body");
  game.player.gold = SaturatingAdd(game.player.gold, found);
}

void DrinkPotion(Game& game) {
  auto& player = game.player;
  int potion = RandomBetween(game.random, 1, 14);
  PrintAt(game, 21, 18, "You found and drank a magic healing potion.");
  game.door.DoorPrint(game.colours.FgRed);
  BlankAt(game, 22, 12, 58);
  // A potion that lands exactly on the maximum counts as a full cure: with 15 of 20 health, 4
  // points are reported as a number, 5 as restored to maximum.
  if (potion + player.health < player.maxHealth) {
    player.health = static_cast<int16_t>(player.health + potion);
    PrintAt(game, 22, 24, "It restored " + NumText(potion) + " health points.");
  } else {
    player.health = player.maxHealth;
    PrintAt(game, 22, 22, "It restored your health to maximum.");
  }
}

}  // namespace

int16_t GoldFound(Random& random, int16_t opponentClass, int16_t lootBase, bool withPotion) {
  int base = withPotion ? lootBase / 2 : lootBase;
  // The richest find, 5 times 347 plus 9 plus 400, is 2144, well within int16_t.
  int found = RandomBetween(random, 1, 5) * base;
  found += RandomBetween(random, 1, 9);
  found += kClassBonus[ClassIndex(opponentClass)];
  return static_cast<int16_t>(found);
}

void CollectLoot(Game& game) {
  game.Reseed();
  bool potion = FindsPotion(game.random);
  if (!potion) game.door.DoorPrint(game.colours.FgYellow);
  ShowGold(game, GoldFound(game.random, game.player.opponentClass, game.lootBase, potion));
  if (potion) {
    // The potion's message reuses row 21, so the caller gets a key press to read the gold first.
    game.door.DoorGetKey();
    BlankAt(game, 21, 12, 56);
    DrinkPotion(game);
  }
  PressAnyKey(game);
}
