#pragma once
#include <random>

#include "door/random.h"

// The real random numbers: a standard engine seeded from the time of day.
class StdRandom : public Random {
 public:
  void Seed(double secondsOfDay) override {
    engine_.seed(static_cast<std::mt19937::result_type>(secondsOfDay * 1000.0));
  }
  double Next() override { return std::uniform_real_distribution<double>(0.0, 1.0)(engine_); }

 private:
  std::mt19937 engine_;
};
