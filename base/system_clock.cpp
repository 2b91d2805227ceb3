/*
 * Backs the Clock interface with the steady clock, the local wall clock and ppoll.
 */
#include "base/system_clock.h"

#include <poll.h>

#include <ctime>

std::chrono::microseconds SystemClock::Now() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

double SystemClock::SecondsOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + now.tv_nsec / 1e9;
}

void SystemClock::Wait(std::chrono::microseconds limit, std::span<pollfd> fds) {
  // A limit already used up returns without polling, so the descriptors' revents stay as they
  // were.
  if (limit.count() <= 0) return;
  // tv_nsec must stay below one second: 1,500,000 microseconds become 1 s and 500,000,000 ns.
  timespec timeout{static_cast<time_t>(limit.count() / 1'000'000),
                   static_cast<long>(limit.count() % 1'000'000) * 1000};
  // An interrupting signal simply ends the wait early: the door looks again.
  ppoll(fds.data(), fds.size(), &timeout, nullptr);
}
