// The real binary behind a BBS's relay: the BBS talks telnet with the caller
// and hands the door the decoded bytes over a loopback connection. Every
// byte is a key, the door never speaks telnet, and a hang-up ends the door
// and leaves the call to the BBS.
#include <gtest/gtest.h>
#include <unistd.h>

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

TEST(RelayedCall, EveryByteIsAKeyAndAltHLeavesTheCallToTheBbs) {
  GameDirectory dir;
  dir.Write("DOOR32.SYS", Door32Sys(2, 3));
  auto [bbs, doorsEnd] = LoopbackConnection();
  ASSERT_GE(doorsEnd, 0);
  PtyPair sysop;
  Process door = DoorBinary({"-D", "DOOR32.SYS"}, dir,
                            {{0, sysop.slave}, {1, sysop.slave}, {2, sysop.slave}, {3, doorsEnd}});
  close(doorsEnd);
  DecodingRelay relay(bbs);
  std::string caller;
  ASSERT_TRUE(PlayToMainMenu(bbs, caller));
  relay.FromCaller("o");
  ASSERT_TRUE(ReadUntil(bbs, caller, kOtherMenu));

  // The caller types 0xFF, 0xFD, 0x01 (its client escapes the 0xFF): three
  // keys the menu does not know, three bells, and no telnet answer.
  size_t from = caller.size();
  relay.FromCaller("\xff\xff\xfd\x01");
  ASSERT_TRUE(ReadUntil(bbs, caller, "\a\a\a", from)) << caller.substr(from);
  // 0xFF then q: a bell, and q back to the main menu.
  from = caller.size();
  relay.FromCaller("\xff\xffq");
  ASSERT_TRUE(ReadUntil(bbs, caller, "\a", from));
  ASSERT_TRUE(ReadUntil(bbs, caller, kMainMenu, from));
  EXPECT_EQ(caller.find('\xff'), std::string::npos) << "the door spoke telnet";

  WriteAll(sysop.master, "\x1bh");  // Alt-H
  std::string sysopSaw;
  EXPECT_TRUE(ReadUntil(sysop.master, sysopSaw, "the BBS ends the call"));
  EXPECT_EQ(door.Wait(), 0);
  ReadToEnd(bbs, caller);
  EXPECT_TRUE(caller.ends_with("\x1b[0m")) << "the caller was handed back in plain colours";
  close(bbs);
}

}  // namespace
