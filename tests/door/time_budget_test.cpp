// The caller's time budget from every family's minutes line, however large.
#include <gtest/gtest.h>

#include "door/door_end.h"
#include "door/drop_file.h"
#include "support/rig.h"
#include "term/key_decoder.h"

using enum DropFamily;

TEST(TimeBudget, HugeMinutesFromEveryFamilyAreHeldNotWrapped) {
  struct Family {
    DropFamily family;
    int line;
    bool seconds;  // CHAIN.TXT gives seconds
  } families[] = {{kDorinfo, 12, false}, {kDoorSys, 19, false}, {kInfoBbs, 7, false},
                  {kCallinf, 5, false},  {kSf, 7, false},       {kChainTxt, 16, true},
                  {kDoor32, 9, false}};
  struct Amount {
    const char *minutes, *seconds;
    int left;  // minutes left at the start; 0: the call ends at once
  } amounts[] = {
      {"35791395", "2147483700", 32767},
      {"99999999999", "5999999999940", 32767},
      {"4294967356", "257698041360", 32767},
      {"32767", "1966020", 32767},
      {"90", "5400", 90},
      {"-35791395", "-2147483700", 0},
  };
  for (const Family& f : families) {
    for (const Amount& a : amounts) {
      SCOPED_TRACE(std::string(DropFamilyName(f.family)) + " " + a.minutes);
      std::vector<std::string> lines(30, "1");
      lines[f.line - 1] = f.seconds ? a.seconds : a.minutes;
      Rig rig(true);
      rig.session = ReadDropLines(f.family, lines).session;
      rig.session.portText = "1";
      if (a.left == 0) {
        EXPECT_THROW(rig.Start(), DoorEnd) << "no time left: the call ends at its first check";
        continue;
      }
      rig.Start();
      EXPECT_EQ(rig.Play([](Game& g) { g.door.DoorTimeTick(); }), -1) << "the call goes on";
      EXPECT_EQ(rig.door->DoorMinutesLeft(), a.left);
      std::string shown = " " + std::to_string(a.left) + " ";
      EXPECT_EQ(rig.Text(25, 72, static_cast<int>(shown.size())), shown);
    }
  }
}

TEST(TimeBudget, MinutesAddedBeyondSixteenBitsSurviveAChat) {
  Rig rig(true);
  rig.session.minutesText = "32767";
  rig.Start();
  rig.console.AltKey(scan::kAltEquals, 1s);  // Alt-=: a minute more than the most a drop file gives
  rig.console.AltKey(scan::kAltC, 2s);       // Alt-C, and ESC ends the chat
  rig.console.Type("\x1b", 3s);
  rig.Caller().Type("k", 4s);
  EXPECT_EQ(rig.Play([](Game& g) { g.door.DoorGetKey(); }), -1);
  EXPECT_EQ(rig.door->DoorMinutesLeft(), 32767);
}

// A monotonic clock may stand years past its start (a time namespace, a
// long-lived container): eight years of microseconds are past 2^32 ticks.
TEST(TimeBudget, YearsIntoTheMonotonicClockWaitsLastATickAndTheLimitHolds) {
  constexpr auto kEightYears = std::chrono::hours(24 * 365 * 8);
  Rig rig(true);
  rig.clock.Advance(kEightYears);
  rig.session.minutesText = "2";
  rig.Start();
  // A door whose waits are cut short spins: fail it long before it would
  // have spun through the call.
  int waits = 0;
  rig.clock.onWait = [&](microseconds) {
    if (++waits > 1000) throw std::runtime_error("the door spins: its waits are cut short");
  };
  auto start = rig.clock.Now();
  rig.door->DelayTicks(18);
  EXPECT_GT(rig.clock.Now() - start, 930ms) << "18 ticks are about a second";
  EXPECT_LT(rig.clock.Now() - start, 1050ms);
  EXPECT_LE(waits, 19) << "a wait a tick";
  rig.door->DoorTimeTick();
  EXPECT_EQ(rig.Text(25, 72, 8), " 2 min. ");

  waits = 0;
  start = rig.clock.Now();
  EXPECT_EQ(rig.Play([](Game& g) { g.door.DoorGetKey(); }), 0) << "the time limit ends the call";
  EXPECT_GT(rig.clock.Now() - start, 115s);
  EXPECT_LT(rig.clock.Now() - start, 125s);
  EXPECT_LE(waits, 200) << "an idle wait lasts until the next second";
  EXPECT_NE(Sent(rig).find("Time Limit Exceeded"), std::string::npos);
}
