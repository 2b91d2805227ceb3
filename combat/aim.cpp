/*
 * Rates the player's blow by its distance from the target column and the opponent's by a target
 * drawn at random.
 */
#include "combat/aim.h"

#include <cstdlib>

#include "base/random.h"
#include "combat/damage.h"

int16_t StrikeStrength(int headColumn) {
  // Either side counts alike: 39 and 41 give a normal blow, 38 and 42 a light one.
  switch (std::abs(headColumn - kTargetColumn)) {
    case 0:
      return kBest;
    case 1:
      return kNormal;
    case 2:
      return kLight;
    default:
      return kMiss;
  }
}

int OpponentTarget(Random& random, int16_t playerArmour) {
  int target = kTargetColumn + RandomBetween(random, 0, 1);
  if (playerArmour >= 2 && target == kTargetColumn)
    target = kTargetColumn + RandomBetween(random, 0, 1);
  return target;
}

int16_t OpponentStrength(int target) {
  return target == kTargetColumn ? kLight : kNormal;
}
