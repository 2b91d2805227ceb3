// A fight in the real binary, played locally on a pseudo-terminal.
#include <gtest/gtest.h>

#include <thread>

#include "support/pty_session.h"

namespace fs = std::filesystem;
namespace {

// Every blow missed, the Riff Raff wins: the call ends at once.
TEST(BattleEndToEnd, MissingEveryBlowEndsTheCallAtTheDeath) {
  fs::path dir = MakeGameDirectory();
  {
    PtySession game(dir, {});
    ASSERT_TRUE(PlayToMainMenu(game)) << game.output;
    ASSERT_TRUE(LoseABattle(game)) << game.output;
    EXPECT_NE(game.output.find("missed!"), std::string::npos);
    game.Send(" ");  // the defeat reaches the screen at the key wait after it
    EXPECT_EQ(game.Wait(), 0);
  }
  fs::remove_all(dir);
}

}  // namespace
