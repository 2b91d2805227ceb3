// A fight in the real binary, played locally on a pseudo-terminal.
#include <gtest/gtest.h>

#include <thread>

#include "support/pty_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// ENTER every tenth of a second starts each bar and stops it a few columns
// in, so every blow misses and the Riff Raff wins: the call ends at once.
TEST(BattleEndToEnd, MissingEveryBlowEndsTheCallAtTheDeath) {
  fs::path dir = MakeGameDirectory();
  {
    PtySession game(dir, {});
    ASSERT_TRUE(PlayToMainMenu(game)) << game.output;
    game.Send("f");
    ASSERT_TRUE(game.WaitFor("<ENTER>")) << game.output;
    bool defeated = false;
    for (int i = 0; i < 600 && !defeated; ++i) {
      game.Send("\r");
      defeated = game.WaitFor("DEFEATED", 100ms);
    }
    ASSERT_TRUE(defeated) << game.output;
    EXPECT_NE(game.output.find("missed!"), std::string::npos);
    game.Send(" ");  // the defeat reaches the screen at the key wait after it
    EXPECT_EQ(game.Wait(), 0);
  }
  fs::remove_all(dir);
}

}  // namespace
