#pragma once
// What a fallen opponent leaves: gold, and now and then a healing potion.
#include <cstdint>

class Random;
struct Game;

// Gold on the body: random 1..5 times the loot base (halved, whole part, when
// a potion lies there too), plus random 1..9, plus the class's bonus.
int16_t GoldFound(Random& random, int16_t opponentClass, int16_t lootBase, bool withPotion);

// Pays out a won battle on rows 21 and 22: gold, perhaps a potion.
void CollectLoot(Game& game);
