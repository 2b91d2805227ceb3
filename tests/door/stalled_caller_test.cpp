// A caller who stops reading: the door's output waits keep the time limit,
// the inactivity time-out and the sysop's keys, a line that takes nothing
// for a minute is a lost caller, and the end of such a call is bounded.
#include <gtest/gtest.h>

#include "support/rig.h"

namespace {

// Status-line texts of the ways a call ends.
constexpr std::string_view kNoCarrier = "No Carrier, Communication Lost.";
constexpr std::string_view kReturning = "Returning to BBS...";

bool ScreenShows(Rig& rig, std::string_view text) {
  for (int row = 1; row <= CellScreen::kRows; ++row)
    if (rig.Screen().RowText(row).find(text) != std::string::npos) return true;
  return false;
}

bool StatusShowed(Rig& rig, std::string_view text) {
  for (const std::string& line : rig.console.statusLines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// A remote call whose caller stops reading `after` from the start; the
// fake clock fails the test if the door still waits ten minutes later.
struct StalledCall {
  explicit StalledCall(const char* minutes, microseconds after = 0us) {
    rig.session.minutesText = minutes;
    rig.Start();
    rig.Caller().StopReading(after);
    start = rig.clock.Now();
    rig.clock.giveUpAt = start + 600s;
  }
  // Runs `body`; the exit status, and how long the call lasted.
  std::pair<int, microseconds> Play(const std::function<void(Game&)>& body) {
    int status = rig.Play(body);
    return {status, rig.clock.Now() - start};
  }
  Rig rig{true};
  microseconds start{};
};

// The game keeps drawing and pausing, as the strike bar does.
void DrawForEver(Game& game) {
  for (;;) {
    game.door.DoorPrint(std::string(1000, 'x'));
    game.door.DoorPause(100ms);
  }
}

TEST(StalledCaller, TheTimeLimitStillEndsTheCall) {
  StalledCall call("1", 30s);  // reads for half the minute, then stops
  auto [status, lasted] = call.Play(DrawForEver);
  EXPECT_EQ(status, 0);
  EXPECT_GT(lasted, 59s);
  EXPECT_LT(lasted, 65s) << "the minute, then the hang-up's pause";
  EXPECT_TRUE(ScreenShows(call.rig, "Time Limit Exceeded"));
  EXPECT_EQ(call.rig.Caller().dtrChanges, (std::vector<bool>{false, true}));
  EXPECT_TRUE(call.rig.Caller().closed);
}

// The inactivity warning itself cannot be delivered: the time-out still
// hangs up after 120 seconds, not a minute after the output stalled.
TEST(StalledCaller, TheInactivityTimeOutStillEndsTheCall) {
  StalledCall call("60", 85s);
  auto [status, lasted] = call.Play([](Game& g) { g.door.DoorGetKey(); });
  EXPECT_EQ(status, 0);
  EXPECT_GT(lasted, 120s);
  EXPECT_LT(lasted, 130s);
  EXPECT_EQ(call.rig.Caller().dtrChanges, (std::vector<bool>{false, true}));
}

TEST(StalledCaller, ALineThatTakesNothingForAMinuteIsALostCaller) {
  StalledCall call("60");
  auto [status, lasted] = call.Play(DrawForEver);
  EXPECT_EQ(status, 0);
  EXPECT_GE(lasted, 60s);
  EXPECT_LT(lasted, 70s);
  EXPECT_TRUE(StatusShowed(call.rig, kNoCarrier));
  EXPECT_TRUE(StatusShowed(call.rig, kReturning));
}

// A slow line is no lost caller: it takes a little at a time, for as long
// as the screen needs.
TEST(StalledCaller, ASlowLineThatKeepsTakingIsNoLostCaller) {
  Rig rig(true);
  rig.session.minutesText = "60";
  rig.Start();
  rig.Caller().sendLimit = 10;
  auto start = rig.clock.Now();
  std::string screen(20000, 'x');
  EXPECT_EQ(rig.Play([&](Game& g) { g.door.DoorPrint(screen); }), -1);
  EXPECT_GT(rig.clock.Now() - start, 90s) << "the screen took longer than a stall may";
  EXPECT_NE(rig.Caller().sent.find(screen), std::string::npos);
}

// The sysop's keys still work in a stalled call, and end it promptly: the
// exit gives the line a moment for its last bytes, the hang-up only its
// pause, since nothing reaches a caller it hangs up on.
TEST(StalledCaller, TheSysopsExitKeysEndItAtOnce) {
  struct Case {
    int scanCode;
    bool hangsUp;
  } cases[] = {{45, false}, {19, false}, {35, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scanCode);
    StalledCall call("60");
    call.rig.console.AltKey(c.scanCode, 10s);
    auto [status, lasted] = call.Play(DrawForEver);
    EXPECT_EQ(status, 0);
    EXPECT_GT(lasted, 10s);
    EXPECT_LT(lasted, 14s);
    EXPECT_EQ(call.rig.Caller().dtrChanges.size(), c.hangsUp ? 2u : 0u);
    EXPECT_TRUE(call.rig.Caller().closed);
  }
}

// The carrier drops while the door waits on output: the end runs once, its
// waits bounded, and never starts again from inside itself.
TEST(StalledCaller, ALostCarrierInAStallEndsTheCallOnce) {
  StalledCall call("60");
  call.rig.Caller().DropCarrier(5s);
  auto [status, lasted] = call.Play(DrawForEver);
  EXPECT_EQ(status, 0);
  EXPECT_LT(lasted, 15s);
  int lostShown = 0;
  for (const std::string& line : call.rig.console.statusLines)
    lostShown += line.find(kNoCarrier) != std::string::npos;
  EXPECT_EQ(lostShown, 1);
}

}  // namespace
