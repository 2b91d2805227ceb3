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

// Each write to the caller's line while the bar runs is one step, its
// colour and its block: no cursor move goes out in a write of its own.
TEST(RunPlayerBar, EveryWriteIsAStep) {
  Rig rig(true);
  rig.Start();
  rig.game->strikeDelay = 250;
  rig.door->DoorPrint("\x1b[0m\x1b[2J\x1b[H\x1b[1m");
  rig.door->DoorLocate(13, 3);
  rig.door->DoorPrint(std::string(75, '\xb1'));
  rig.door->DoorLocate(21, 24);  // the battle's prompt, away from the lane
  rig.door->DoorPrint("<ENTER> to stop the bar");
  rig.door->FlushOutput();
  const size_t writesBefore = rig.Caller().writeEnds.size();
  // Blanks over blanks change nothing the caller sees, but leave the cursor.
  rig.door->DoorLocate(22, 30);
  rig.door->DoorPrint(std::string(44, ' '));
  rig.Keys("\r", 10 * 25ms + 12ms);
  EXPECT_EQ(rig.Play([](Game& g) { RunPlayerBar(g); }), -1);
  const FakeLink& link = rig.Caller();
  ASSERT_GT(link.writeEnds.size(), writesBefore + 10);
  for (size_t i = writesBefore; i < link.writeEnds.size(); ++i) {
    size_t from = link.writeEnds[i - 1], end = link.writeEnds[i];
    std::string_view write = std::string_view(link.sent).substr(from, end - from);
    EXPECT_TRUE(write.ends_with('\xDB')) << i - writesBefore;
    // The first step also moves to the lane.
    EXPECT_LE(write.size(), i == writesBefore ? 14u : 6u) << i - writesBefore;
  }
}

// On a serial line the bar moves at the line's pace: each pause begins once
// its block has left the line, never while the caller has yet to see it.
TEST(RunPlayerBar, OnASerialLineEachPauseStartsOnceTheBlockHasLeft) {
  Rig rig(true);
  rig.Start();
  rig.Caller().byteTime = 4167us;  // 2400 bit/s
  rig.game->strikeDelay = 250;
  int pauses = 0;
  rig.clock.onWait = [&](microseconds limit) {
    if (limit != 25ms) return;
    ++pauses;
    EXPECT_EQ(rig.Caller().TimeToDrain(), 0us) << "pause " << pauses;
  };
  auto start = rig.clock.Now();
  EXPECT_EQ(rig.Play([](Game& g) { RunPlayerBar(g); }), -1);
  EXPECT_EQ(pauses, 74);
  EXPECT_GE(rig.clock.Now() - start, 74 * (25ms + 6 * 4167us)) << "a colour and a block a step";
}

// A line that stops sending holds each step a few seconds at most, and a
// caller who hangs up meanwhile ends the call.
TEST(RunPlayerBar, AStalledSerialLineStillEndsTheCall) {
  Rig rig(true);
  rig.Start();
  rig.Caller().byteTime = 1000s;
  rig.game->strikeDelay = 250;
  rig.Caller().DropCarrier(12s);
  auto start = rig.clock.Now();
  EXPECT_EQ(rig.Play([](Game& g) { RunPlayerBar(g); }), 0);
  EXPECT_LT(rig.clock.Now() - start, 20s);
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
