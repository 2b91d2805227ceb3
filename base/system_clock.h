#pragma once
#include "base/clock.h"

// The real clock: steady time for ticks and waits, local wall time of day.
class SystemClock : public Clock {
 public:
  std::chrono::microseconds Now() override;
  double SecondsOfDay() override;
  void Wait(std::chrono::microseconds limit, std::span<pollfd> fds) override;
};
