/*
 * Scales one draw to a range: 0.5 over 1..6 gives 4.
 */
#include "base/random.h"

int RandomBetween(Random& random, int a, int b) {
  return a + static_cast<int>(random.Next() * (b - a + 1));
}
