#pragma once
// How much health a blow takes.
#include <cstdint>

// Blow strengths: a miss, a light, a normal and a best blow.
inline constexpr int16_t kMiss = 0, kLight = 3, kNormal = 4, kBest = 5;

// The health a blow of `strength` takes from a defender in `defenderArmour`,
// struck with `attackerWeapon` by a fighter of `attackerLevel` (0..3). May
// be negative; the battle counts that as no damage.
int16_t ComputeDamage(int16_t strength, int16_t defenderArmour, int16_t attackerWeapon,
                      int16_t attackerLevel);
