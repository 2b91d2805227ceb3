#pragma once
// Time as the door sees it: a monotonic count for ticks and waits, the wall
// clock's time of day for seeding random numbers.
#include <chrono>
#include <span>

// The descriptors a wait watches are poll()'s; only the clocks that wait
// need <poll.h>, so what merely reads the time stays free of it.
struct pollfd;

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
