#pragma once
// The opponent of one battle, made for the player's chosen class.
#include <cstdint>

class Random;
struct PlayerRecord;

struct Opponent {
  int16_t classNumber = 0;
  int16_t health = 0;
  int16_t armour = 0;
  int16_t weapon = 0;
};

// What a class of opponent pays: the loot's base and the doctor's price per
// health point after a battle against it.
struct ClassStakes {
  int16_t lootBase;
  int16_t doctorPrice;
};

// Rolls health, armour and weapon, in that order. A Riff Raff is matched to
// the player: weaker against a fresh warrior (health exactly 20), better
// armed against one who wears armour or carries a broad sword or better.
Opponent MakeOpponent(Random& random, const PlayerRecord& player);
ClassStakes StakesOf(int16_t opponentClass);
