/*
 * Sums level, weapon and armour into the health a blow takes, with a miss settled first.
 */
#include "combat/damage.h"

#include "base/text.h"
#include "game/gear.h"

int16_t ComputeDamage(int16_t strength, int16_t defenderArmour, int16_t attackerWeapon,
                      int16_t attackerLevel) {
  if (strength == kMiss) return 0;
  int sum = 5 + attackerLevel;
  if (strength == kBest) sum += 1;
  sum += WeaponBonus(attackerWeapon);
  sum -= ArmourProtection(defenderArmour);
  sum += attackerLevel / 2;
  // Halved last, after armour: 5 becomes 2.5 and so 2, 7 becomes 3.5 and so 4.
  if (strength == kLight) sum = static_cast<int>(RoundHalfEven(sum / 2.0));
  return static_cast<int16_t>(sum);
}
