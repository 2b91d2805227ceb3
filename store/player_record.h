/*
 * Carries a warrior's name and eight 16-bit numbers to and from GAME.DAT; equality compares names
 * exactly, unlike SameName.
 */
#pragma once
// The current player's saved values.
#include <cstdint>
#include <string>

struct PlayerRecord {
  std::string name;
  int16_t opponentClass = 0;
  int16_t armour = 0;
  int16_t gold = 0;
  int16_t health = 0;
  int16_t maxHealth = 0;
  int16_t killsSinceAdvance = 0;
  int16_t totalKills = 0;
  int16_t weapon = 0;
  bool operator==(const PlayerRecord&) const = default;
};
