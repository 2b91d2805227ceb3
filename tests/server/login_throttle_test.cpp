// The waits after failed logins: doubling per name and per address, held
// at a minute, cleared by a login that succeeds, and bounded in memory.
#include "server/login_throttle.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(LoginThrottle, EachFailureDoublesTheWaitForTheNameAndTheAddress) {
  LoginThrottle throttle;
  const PeerAddress here = *ParsePeerAddress("192.0.2.1"), there = *ParsePeerAddress("192.0.2.2");
  // Time is passed in by hand, so no test sleeps; the clock's zero is also what NextTry gives when
  // nothing has to wait.
  const LoginThrottle::Clock::time_point now{};
  EXPECT_EQ(throttle.NextTry("Bob", here), now);
  struct Case {
    std::chrono::seconds wait;
  } waits[] = {{1s}, {2s}, {4s}, {8s}, {16s}, {32s}, {60s}, {60s}};
  for (const Case& c : waits) {
    throttle.Failed("Bob", here, now);
    // Each query shares just one half with the failures, so the name's wait and the address's wait
    // are seen separately.
    EXPECT_EQ(throttle.NextTry("bob", there) - now, c.wait) << "the name, in any case";
    EXPECT_EQ(throttle.NextTry("Ann", here) - now, c.wait) << "the address";
  }
  EXPECT_EQ(throttle.NextTry("Ann", there), now) << "neither";
  throttle.Succeeded("BOB", here);
  EXPECT_EQ(throttle.NextTry("Bob", here), now);
}

TEST(LoginThrottle, KeepsABoundedNumberOfNamesAndAddresses) {
  LoginThrottle throttle;
  const LoginThrottle::Clock::time_point now{};
  const PeerAddress address = *ParsePeerAddress("192.0.2.1");
  throttle.Failed("First", address, now);
  // With "First" this makes kKept + 2 names, two too many. "First" and "Name 0" both failed at
  // zero, so their waits end soonest, at 1 s.
  for (size_t i = 0; i <= LoginThrottle::kKept; ++i)
    throttle.Failed("Name " + std::to_string(i), address, now + std::chrono::seconds(i));
  const PeerAddress elsewhere = *ParsePeerAddress("198.51.100.1");
  EXPECT_EQ(throttle.NextTry("First", elsewhere), LoginThrottle::Clock::time_point{})
      << "the one whose wait ends soonest made room";
  // The number is spelled out: with kKept below 4096 the loop would never make this name, and the
  // check would fail.
  EXPECT_GT(throttle.NextTry("Name 4096", elsewhere), now);
}
