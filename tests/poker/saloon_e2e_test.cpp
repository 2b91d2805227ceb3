// One hand at the saloon in the real binary, played locally on a
// pseudo-terminal.
#include <gtest/gtest.h>

#include "support/pty_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(SaloonPlay, PlaysAHandAndReturnsToTheMainMenu) {
  fs::path dir = MakeGameDirectory();
  {
    PtySession game(dir, {});
    ASSERT_TRUE(game.Answer("continue? (Y/N)", "y")) << game.output;
    ASSERT_TRUE(game.Answer("instructions (Y/N)", "n")) << game.output;
    ASSERT_TRUE(game.Answer("good luck!", " ")) << game.output;
    ASSERT_TRUE(game.Answer("uit to BBS", "s")) << game.output;
    ASSERT_TRUE(game.Answer("Video poker", "p")) << game.output;
    ASSERT_TRUE(game.Answer("Gold:", " ")) << game.output;
    ASSERT_TRUE(game.Answer("how much:", "1\r")) << game.output;
    game.Send("d");  // the table reads keys in turn and discards none: D may follow at once
    ASSERT_TRUE(game.Answer("press any key", " ")) << game.output;
    ASSERT_TRUE(game.Answer("\u250C", "q")) << "the next hand's card backs";
    ASSERT_TRUE(game.Answer("uit to BBS", "q")) << "back at the main menu";
    ASSERT_TRUE(game.Answer("return to", "x")) << game.output;
    EXPECT_EQ(game.Wait(), 0);
  }
  fs::remove_all(dir);
}
