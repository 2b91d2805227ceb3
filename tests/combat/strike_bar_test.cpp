#include "combat/strike_bar.h"

#include <gtest/gtest.h>

#include "support/rig.h"

namespace {

// On a network link the caller must see each block before the bar waits,
// and an ENTER that arrives while it waits must stop the next step.
TEST(RunPlayerBar, EachBlockReachesTheCallerBeforeItsPause) {
  Rig rig(true);
  rig.Start();
  rig.game->strikeDelay = 250;
  int pauses = 0, blockLast = 0;
  rig.clock.onWait = [&](microseconds limit) {
    ++pauses;
    EXPECT_EQ(limit, 25ms);
    if (rig.Caller().sent.ends_with('\xDB')) ++blockLast;
  };
  rig.Keys("\r", 10 * 25ms + 12ms);  // during the pause after column 13
  int head = -1;
  EXPECT_EQ(rig.Play([&](Game& g) { head = RunPlayerBar(g); }), -1);
  EXPECT_EQ(head, 14);
  EXPECT_EQ(pauses, 12);
  EXPECT_EQ(blockLast, 12);
}

TEST(RunPlayerBar, NoPauseForAPacingNumberOfZeroOrLess) {
  for (int16_t delay : {0, -5}) {
    Rig rig(true);
    rig.Start();
    rig.game->strikeDelay = delay;
    int head = -1;
    rig.Play([&](Game& g) { head = RunPlayerBar(g); });
    EXPECT_EQ(head, 76);
    EXPECT_EQ(rig.clock.waits, 0);
  }
}

}  // namespace
