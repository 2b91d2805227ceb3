// The real binary behind a BBS's relay: the BBS talks telnet with the caller
// and hands the door the decoded bytes over a loopback connection. Every
// byte is a key, the door never speaks telnet, and a hang-up ends the door
// and leaves the call to the BBS.
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>

#include "link/telnet_filter.h"
#include "support/real_call.h"

namespace {

const std::string kMainMenu = "( )uit to BBS";
const std::string kOtherMenu = "( )uit to main";

// The BBS's side of the relay: what its caller sends, telnet decoded, goes
// on to the door as the caller's keys.
class DecodingRelay {
 public:
  explicit DecodingRelay(int toDoor) : toDoor_(toDoor) {}
  void FromCaller(std::string_view telnet) {
    std::string keys, answers;
    decoder_.Receive(telnet, keys, answers);
    WriteAll(toDoor_, keys);
  }

 private:
  int toDoor_;
  TelnetFilter decoder_{TelnetMode::kNegotiate};
};

// The door on the BBS's end of a loopback connection, with a terminal of its
// own for the sysop, played to the main menu. Every screen goes out as
// written, so that each menu's own words show when it is drawn.
struct RelayedDoor {
  RelayedDoor() {
    dir.Write("DOOR32.SYS", Door32Sys(2, 3));
    auto [bbsEnd, doorsEnd] = LoopbackConnection();
    bbs = bbsEnd;
    door.emplace(DoorBinary({"-D", "DOOR32.SYS", "--exact-output"}, dir,
                            {{0, sysop.slave}, {1, sysop.slave}, {2, sysop.slave}, {3, doorsEnd}}));
    close(doorsEnd);
    relay.emplace(bbs);
  }
  ~RelayedDoor() { close(bbs); }
  // The caller's keys through the relay; true once `answer` shows.
  bool Keys(std::string_view telnet, const std::string& answer) {
    size_t from = caller.size();
    relay->FromCaller(telnet);
    return ReadUntil(bbs, caller, answer, from);
  }

  GameDirectory dir;
  int bbs = -1;
  PtyPair sysop;
  std::optional<Process> door;
  std::optional<DecodingRelay> relay;
  std::string caller;  // what the door sent through the relay
};

TEST(RelayedCall, EveryByteIsAKeyAndAltHLeavesTheCallToTheBbs) {
  RelayedDoor call;
  ASSERT_TRUE(PlayToMainMenu(call.bbs, call.caller));
  ASSERT_TRUE(call.Keys("o", kOtherMenu));
  // The caller types 0xFF, 0xFD, 0x01 (its client escapes the 0xFF): three
  // keys the menu does not know, three bells, and no telnet answer.
  ASSERT_TRUE(call.Keys("\xff\xff\xfd\x01", "\a\a\a"));
  // 0xFF then q: a bell, and q back to the main menu.
  size_t from = call.caller.size();
  ASSERT_TRUE(call.Keys("\xff\xffq", kMainMenu));
  EXPECT_NE(call.caller.find('\a', from), std::string::npos);
  EXPECT_EQ(call.caller.find('\xff'), std::string::npos) << "the door spoke telnet";

  WriteAll(call.sysop.master, "\x1bh");  // Alt-H
  std::string sysopSaw;
  EXPECT_TRUE(ReadUntil(call.sysop.master, sysopSaw, "the BBS ends the call"));
  EXPECT_EQ(call.door->Wait(), 0);
  ReadToEnd(call.bbs, call.caller);
  EXPECT_TRUE(call.caller.ends_with("\x1b[0m")) << "the caller was handed back in plain colours";
}

// A BBS may start the door on a terminal that nobody reads: screen after
// screen fills it, and the word to the sysop at the end does not hold the
// door there.
TEST(RelayedCall, ATerminalNobodyReadsHoldsNeitherTheCallNorItsEnd) {
  RelayedDoor call;
  ASSERT_TRUE(PlayToMainMenu(call.bbs, call.caller));
  for (int round = 0; round < 200; ++round) {
    ASSERT_TRUE(call.Keys("o", kOtherMenu)) << round;
    ASSERT_TRUE(call.Keys("q", kMainMenu)) << round;
  }
  WriteAll(call.sysop.master, "\x1bh");  // Alt-H, typed but never read back
  EXPECT_EQ(call.door->Wait(), 0);
  ReadToEnd(call.bbs, call.caller);
  EXPECT_TRUE(call.caller.ends_with("\x1b[0m"));
}

}  // namespace
