#pragma once
// Uniform reals in [0, 1), seeded anew from the time of day where the game
// says so (each battle, each loot, each shuffle).
class Random {
 public:
  virtual ~Random() = default;
  virtual void Seed(double secondsOfDay) = 0;
  virtual double Next() = 0;
};

// a + the integer part of (draw x (b - a + 1)): a whole number from a to b.
int RandomBetween(Random& random, int a, int b);
