// One warrior, one node: the same warrior called on two nodes at once, and
// a node killed while it plays one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "support/game_directory.h"
#include "support/game_server.h"
#include "support/real_call.h"

namespace {

TEST(OneWarrior, ASecondCallIsToldTheNodeAndAKilledNodeFreesTheWarrior) {
  GameDirectory dir;
  GameServer server(dir);
  int first = RloginCall(server.rloginPort, "Bob");
  std::string firstSeen;
  ASSERT_TRUE(PlayToMainMenu(first, firstSeen));
  // Taken once the first call is at the main menu, so whatever its own login saved is already in
  // the copy.
  const std::string before = dir.Read("GAME.DAT");

  int second = RloginCall(server.rloginPort, "bob");
  std::string secondSeen;
  // Answers the opening screens only up to the first one that wants a blank; the second call is
  // turned away at the login and would never show the later ones.
  for (const StartUpScreen& screen : kStartUpScreens)
    if (std::string(screen.answer) != " ") {  // up to the login
      ASSERT_TRUE(ReadUntil(second, secondSeen, std::string(screen.shows), secondSeen.size()));
      WriteAll(second, std::string(screen.answer));
    } else {
      break;
    }
  EXPECT_TRUE(ClosedByPeer(second, secondSeen));
  EXPECT_NE(secondSeen.find("You are already playing on node 1."), std::string::npos) << secondSeen;
  close(second);
  EXPECT_EQ(dir.Read("GAME.DAT"), before) << "nothing saved by the second call";

  WriteAll(first, "q");
  ASSERT_TRUE(ReadUntil(first, firstSeen, "return to ", firstSeen.size()));
  WriteAll(first, " ");
  ReadToEnd(first, firstSeen);
  close(first);
  // Waits for the node's end to be logged, so that the next call for Bob does not race with it and
  // NodePids below finds a single node.
  ASSERT_TRUE(server.WaitForLog("node 1 127.0.0.1 bbs \"Bob\" (RLogin, ansi): exit 0"))
      << server.Log();

  // A node killed outright frees its warrior at once.
  int killed = RloginCall(server.rloginPort, "Bob");
  std::string killedSeen;
  ASSERT_TRUE(PlayToMainMenu(killed, killedSeen));
  std::vector<int> nodes = server.NodePids();
  ASSERT_EQ(nodes.size(), 1u);
  // SIGKILL cannot be caught, so the node gets no chance to save or to release anything itself.
  kill(nodes[0], SIGKILL);
  ASSERT_TRUE(server.WaitForLog("killed by SIGKILL")) << server.Log();
  // The killed node's caller still has its socket open here, so it is the end of the process, not
  // a hang-up, that lets Bob be played again.
  int again = RloginCall(server.rloginPort, "Bob");
  std::string againSeen;
  EXPECT_TRUE(PlayToMainMenu(again, againSeen)) << againSeen;
  close(killed);
  close(again);
}

}  // namespace
