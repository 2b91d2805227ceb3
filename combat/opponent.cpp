/*
 * Rolls an opponent from a table of ranges indexed by class, and gives out the same row's stakes
 * for the loot and the doctor. Only the lowest class has its ranges fitted to the player before
 * the roll.
 */
#include "combat/opponent.h"

#include <array>

#include "base/random.h"
#include "game/opponent_class_table.h"
#include "store/player_record.h"

namespace {

// Both ends can be rolled.
struct Range {
  int16_t low, high;
};

struct Makeup {
  Range health, armour, weapon;
  ClassStakes stakes;
};

constexpr std::array<Makeup, 4> kMakeups{{
    {{18, 21}, {0, 1}, {0, 1}, {93, 10}},
    {{25, 29}, {2, 3}, {1, 2}, {197, 20}},
    {{30, 39}, {2, 3}, {1, 3}, {317, 30}},
    {{30, 49}, {2, 4}, {2, 3}, {347, 50}},
}};

// Works on a copy of the table row, and each test replaces one range independently: a warrior with
// 20 health and armour 1 meets 15 to 18 health but armour 1 or 2.
Makeup RiffRaffFor(const PlayerRecord& player) {
  Makeup m = kMakeups[kRiffRaff];
  if (player.health == 20) m.health = {15, 18};
  if (player.armour >= 1) m.armour = {1, 2};
  if (player.weapon >= 2) m.weapon = {1, 2};
  return m;
}

int16_t Roll(Random& random, Range range) {
  return static_cast<int16_t>(RandomBetween(random, range.low, range.high));
}

}  // namespace

Opponent MakeOpponent(Random& random, const PlayerRecord& player) {
  int16_t cls = ClassIndex(player.opponentClass);
  Makeup m = cls == kRiffRaff ? RiffRaffFor(player) : kMakeups[cls];
  Opponent o{.classNumber = cls};
  o.health = Roll(random, m.health);
  o.armour = Roll(random, m.armour);
  o.weapon = Roll(random, m.weapon);
  return o;
}

ClassStakes StakesOf(int16_t opponentClass) {
  return kMakeups[ClassIndex(opponentClass)].stakes;
}
