#pragma once
// Time as the door sees it: a monotonic count for ticks and waits, the wall
// clock's time of day for seeding random numbers.
#include <poll.h>

#include <chrono>
#include <span>

class Clock {
 public:
  virtual ~Clock() = default;
  // Time since an arbitrary start, never going back.
  virtual std::chrono::microseconds Now() = 0;
  // Seconds since local midnight, with their fraction.
  virtual double SecondsOfDay() = 0;
  // Blocks until `limit` has passed or one of `fds` is ready.
  virtual void Wait(std::chrono::microseconds limit, std::span<pollfd> fds) = 0;
};
