// Hanging up really hangs up: a BBS that handed the door a socket and kept
// its own copy of it finds the caller gone, not a line still connected.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "door/door.h"
#include "door/door_end.h"
#include "game/door_tables.h"
#include "link/socket_link.h"
#include "support/fakes.h"
#include "support/rig.h"
#include "term/colours.h"
#include "term/key_decoder.h"

namespace {

// The caller's end reads the end of the connection (it may first read what
// the door sent).
bool CallerSeesTheLineClosed(int caller) {
  char buffer[4096];
  for (;;) {
    pollfd state{caller, POLLIN, 0};
    if (poll(&state, 1, 5000) <= 0) return false;
    ssize_t n = recv(caller, buffer, sizeof buffer, 0);
    if (n <= 0) return n == 0;
  }
}

// A door on one end of a connected socket pair; the fake BBS keeps a copy
// of the door's end, as a BBS that hands down its caller's socket does.
struct BbsCall {
  BbsCall() {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) throw std::runtime_error("no socket pair");
    caller = pair[0];
    bbsCopy = dup(pair[1]);
    door = std::make_unique<Door>(console, clock, [fd = pair[1]](int) {
      return std::make_unique<SocketLink>(fd, LineCoding{});
    });
    clock.giveUpAt = clock.Now() + 600s;
    DoorSession session;
    session.portText = "1";
    session.minutesText = "60";
    door->DoorStart(BuildDoorMessages(MakeColours("1"), session), BuildDoorSettings());
  }
  ~BbsCall() {
    door.reset();
    close(caller);
    close(bbsCopy);
  }
  int Play(const std::function<void()>& body) {
    try {
      body();
    } catch (const DoorEnd& end) {
      return end.status;
    }
    return -1;
  }
  FakeClock clock;
  ScriptedConsole console{clock};
  std::unique_ptr<Door> door;
  int caller = -1, bbsCopy = -1;
};

TEST(HangUp, TheBbsFindsTheSocketShutAfterAltH) {
  BbsCall call;
  call.console.AltKey(scan::kAltH, 1s);
  EXPECT_EQ(call.Play([&] { call.door->DoorGetKey(); }), 0);
  EXPECT_TRUE(CallerSeesTheLineClosed(call.caller));
  char byte;
  EXPECT_EQ(recv(call.bbsCopy, &byte, 1, MSG_DONTWAIT), 0) << "the BBS's copy is shut down too";
}

TEST(HangUp, TheBbsFindsTheSocketShutAfterTheInactivityHangUp) {
  BbsCall call;
  EXPECT_EQ(call.Play([&] { call.door->DoorGetKey(); }), 0);
  EXPECT_TRUE(CallerSeesTheLineClosed(call.caller));
}

// Alt-X hands the caller back to the BBS, still connected.
TEST(HangUp, AltXLeavesTheCallerConnected) {
  BbsCall call;
  call.console.AltKey(scan::kAltX, 1s);
  EXPECT_EQ(call.Play([&] { call.door->DoorGetKey(); }), 0);
  ASSERT_EQ(send(call.bbsCopy, "menu", 4, 0), 4);
  char got[4];
  EXPECT_EQ(recv(call.caller, got, 4, MSG_WAITALL), 4);
}

// Through the BBS's relay there is no line to hang up: every hang-up ends
// the door at once, leaves the call to the BBS, and says so to the sysop.
TEST(HangUp, ThroughARelayEveryHangUpEndsTheDoorAndTheBbsEndsTheCall) {
  struct Case {
    const char* what;
    const char* minutes;
    bool altH;
    const char* callerSees;
  };
  const Case cases[] = {
      {"Alt-H", "60", true, ""},
      {"inactivity", "60", false, "inactivity timeout"},
      {"the time limit", "1", false, "Time Limit Exceeded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(true);
    rig.onLinkOpen = [](FakeLink& link) { link.relayed = true; };
    rig.session.minutesText = c.minutes;
    rig.Start();
    const microseconds start = rig.clock.Now();
    if (c.altH) rig.console.AltKey(scan::kAltH, 1s);
    std::string told = "not ended";
    try {
      rig.door->DoorGetKey();
    } catch (const DoorEnd& end) {
      EXPECT_EQ(end.status, 0);
      told = end.message;
    }
    EXPECT_NE(told.find("the BBS ends the call"), std::string::npos) << told;
    EXPECT_TRUE(rig.Caller().dtrChanges.empty()) << "no DTR to drop";
    EXPECT_TRUE(rig.Caller().closed);
    EXPECT_NE(Sent(rig).find(c.callerSees), std::string::npos);
    if (c.altH) {
      EXPECT_LT(rig.clock.Now() - start, 2s) << "no pause for a hang-up";
    }
  }
}

}  // namespace
