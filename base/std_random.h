#pragma once
#include <cstdint>
#include <random>

#include "base/random.h"

// The real random numbers: a standard engine seeded from the time of day,
// to the microsecond, so reseeds in quick succession still differ.
class StdRandom : public Random {
 public:
  void Seed(double secondsOfDay) override {
    auto micros = static_cast<uint64_t>(secondsOfDay * 1e6);
    std::seed_seq seed{static_cast<uint32_t>(micros), static_cast<uint32_t>(micros >> 32)};
    engine_.seed(seed);
  }
  double Next() override { return std::uniform_real_distribution<double>(0.0, 1.0)(engine_); }

 private:
  std::mt19937 engine_;
};
