/*
 * Checks the damage of a blow from its strength, the defender's armour and the attacker's weapon
 * and level, one table row per rule or rounding edge.
 */
#include "combat/damage.h"

#include <gtest/gtest.h>

namespace {

struct DamageCase {
  const char* what;
  int16_t strength, defenderArmour, attackerWeapon, attackerLevel;
  int16_t expected;
};

// The rows fit one sum: 5, plus 1 for the best blow, plus 1, 3 or 5 for weapons 1 to 3, plus the
// level and half of it rounded down, less 1, 2 or 6 for armour 1 to 3. Floor 2 with a mace: 5 + 1
// + 5 + 3 - 6 = 8. A light blow is half the sum, with exact halves going to the even neighbour.
constexpr DamageCase kDamageCases[] = {
    {"miss takes nothing", 0, 0, 3, 3, 0},
    {"riff raff, no weapon, steel plate", 4, 3, 0, 0, -1},
    {"king's chosen, mace, steel plate", 4, 3, 3, 3, 8},
    {"floor 2, mace, best stop, steel plate", 5, 3, 3, 2, 8},
    {"best blow adds one", 5, 0, 0, 0, 6},
    {"level 1 has no half-level bonus", 4, 0, 0, 1, 6},
    {"level 2 adds the half-level bonus", 4, 0, 0, 2, 8},
    {"short sword against leather", 4, 1, 1, 0, 5},
    {"broad sword against chain mail", 4, 2, 2, 1, 7},
    {"alloy plate protects nothing", 4, 4, 2, 3, 12},
    {"unarmoured, same blow", 4, 0, 2, 3, 12},
    {"light 5 halves to 2", 3, 0, 0, 0, 2},
    {"light 7 halves to 4", 3, 1, 2, 0, 4},
    {"light 3 halves to 2", 3, 2, 0, 0, 2},
    {"light 1 halves to 0", 3, 3, 1, 1, 0},
    {"light -1 halves to 0", 3, 3, 0, 0, 0},
    {"light 14 halves to 7", 3, 0, 3, 3, 7},
};

TEST(ComputeDamage, TableOfBlows) {
  for (const auto& c : kDamageCases)
    EXPECT_EQ(ComputeDamage(c.strength, c.defenderArmour, c.attackerWeapon, c.attackerLevel),
              c.expected)
        << c.what;
}

}  // namespace
