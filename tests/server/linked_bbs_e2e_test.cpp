// Two BBSes linked into one server, on 127.0.0.1 and 127.0.0.2: each plays
// warriors of its own in the one game, whatever names their handshakes send.
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>

#include "store/game_data.h"
#include "support/game_server.h"
#include "support/real_call.h"

namespace {

std::set<std::string> NamesIn(const std::string& gameDat) {
  std::set<std::string> names;
  for (const PlayerRecord& record : GameData(gameDat).Records()) names.insert(record.name);
  return names;
}

// Plays a call from the main menu to its end: the save, then a key back.
void PlayAndQuit(int caller) {
  std::string seen;
  ASSERT_TRUE(PlayToMainMenu(caller, seen));
  WriteAll(caller, "q");
  ASSERT_TRUE(ReadUntil(caller, seen, "return to ", seen.size()));
  WriteAll(caller, " ");
  ReadToEnd(caller, seen);
  close(caller);
}

int RloginAs(int port, const std::string& client, const std::string& server, const char* from) {
  int fd = ConnectTo(port, from);
  WriteAll(fd, std::string(1, '\0') + client + '\0' + server + '\0' + "ansi/38400" + '\0');
  return fd;
}

const std::vector<std::string> kTwoBbses{"--bbs", "a=127.0.0.1/32", "--bbs", "b=127.0.0.2/32"};

TEST(LinkedBbses, EachPlaysItsOwnWarriorsShownApartInTheTopTen) {
  GameDirectory dir;
  GameServer server(dir, kTwoBbses);
  PlayAndQuit(RloginCall(server.rloginPort, "Bob", "ansi/38400", "127.0.0.1"));
  PlayAndQuit(RloginCall(server.rloginPort, "Bob", "ansi/38400", "127.0.0.2"));
  // a's caller who names b's warrior plays a warrior of a's.
  PlayAndQuit(RloginCall(server.rloginPort, "[b]Bob", "ansi/38400", "127.0.0.1"));
  EXPECT_EQ(NamesIn(dir.Read("GAME.DAT")),
            (std::set<std::string>{"[a]Bob", "[b]Bob", "[a][b]bob"}));
  std::string bulletin = dir.Read("SCORE.BLT");
  EXPECT_NE(bulletin.find("Bob@a "), std::string::npos) << bulletin;
  EXPECT_NE(bulletin.find("Bob@b "), std::string::npos) << bulletin;
  EXPECT_TRUE(server.WaitForLog("127.0.0.2 b \"Bob\" (RLogin, ansi): exit 0")) << server.Log();
  EXPECT_TRUE(server.WaitForLog("127.0.0.1 a \"Bob\" (RLogin, ansi): exit 0")) << server.Log();
  // An address in neither BBS's range is refused as before.
  int stranger = RloginCall(server.rloginPort, "Bob", "ansi/38400", "127.0.0.3");
  std::string seen;
  EXPECT_TRUE(ClosedByPeer(stranger, seen));
  EXPECT_EQ(seen, "This game takes no calls from your address.\r\n");
  close(stranger);
}

// Synchronet sends the caller's alias as the client user: a BBS set to
// take that field gets its callers under their aliases, the other BBS
// keeps the server user.
TEST(LinkedBbses, EachBbsTakesTheRloginFieldItIsSetTo) {
  GameDirectory dir;
  GameServer server(dir, {"--bbs", "a=127.0.0.1/32:client", "--bbs", "b=127.0.0.2/32"});
  PlayAndQuit(RloginAs(server.rloginPort, "Alias", "Real Name", "127.0.0.1"));
  PlayAndQuit(RloginAs(server.rloginPort, "Alias", "Real Name", "127.0.0.2"));
  EXPECT_EQ(NamesIn(dir.Read("GAME.DAT")), (std::set<std::string>{"[a]Alias", "[b]Real Name"}));
}

// With one BBS (by --bbs or by --allow) the names are stored as they always
// were, so a game directory from before plays its warriors on.
TEST(LinkedBbses, OneBbsPlaysTheOldWarriorsUnchanged) {
  GameDirectory dir;
  dir.Write("GAME.DAT", "\"Bob\",1,2,345,17,28,3,23,2\r\n");
  dir.Write("USER.LST", "\"Bob\"\r\n");
  {
    GameServer server(dir, {"--allow", "127.0.0.1/32"}, false, "allow.log");
    PlayAndQuit(RloginAs(server.rloginPort, "Bob", "Ann", "127.0.0.1"));
  }
  {
    GameServer server(dir, {"--bbs", "a=127.0.0.1/32", "--rlogin-user", "client"}, false,
                      "bbs.log");
    PlayAndQuit(RloginAs(server.rloginPort, "Bob", "Ann", "127.0.0.1"));
  }
  EXPECT_EQ(dir.Read("GAME.DAT"),
            "\"Bob\",1,2,345,17,28,3,23,2\r\n\"Ann\",0,0,100,20,20,0,0,0\r\n");
  EXPECT_EQ(dir.Read("SCORE.BLT").find("@"), std::string::npos);
}

}  // namespace
