#pragma once
// Where a bar stops and what that blow is worth.
#include <cstdint>

class Random;

// The column of the target mark under the lanes.
inline constexpr int kTargetColumn = 40;

// Strength of the player's blow whose bar head stopped at `headColumn`.
int16_t StrikeStrength(int headColumn);

// The opponent's target, 40 or 41. Against Chain Mail or Steel Plate a
// first draw of 40 is drawn once more, so 41 comes three times in four.
int OpponentTarget(Random& random, int16_t playerArmour);
// The strength of an opponent's blow at `target`: light at 40, strong at 41.
int16_t OpponentStrength(int target);
