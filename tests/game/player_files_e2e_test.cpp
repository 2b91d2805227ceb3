// Two calls of the real binary in a fresh game directory.
#include <gtest/gtest.h>

#include "support/pty_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Sends each key once the screen before it has settled.
void Press(PtySession& game, const char* keys) {
  for (const char* key = keys; *key; ++key) {
    game.Drain(200ms);
    game.Send(std::string(1, *key));
  }
}

// Plays one local call: to the main menu, the top ten, and out.
void PlayCallWithTopTen(const fs::path& dir, std::string& output) {
  PtySession game(dir, {});
  ASSERT_TRUE(PlayToMainMenu(game)) << game.output;
  Press(game, "oh");
  ASSERT_TRUE(game.WaitFor("press any key to continue")) << game.output;
  Press(game, " qq");
  ASSERT_TRUE(game.WaitFor("return to")) << game.output;
  game.Send("x");
  EXPECT_EQ(game.Wait(), 0);
  output = game.output;
}

TEST(PlayerFilesEndToEnd, FirstCallCreatesTheFilesAndTheSecondWelcomesBack) {
  fs::path dir = MakeGameDirectory();
  for (const char* name : {"USER.LST", "GAME.DAT", "SCORE.BLT"}) fs::remove(dir / name);
  std::string first, second;
  PlayCallWithTopTen(dir, first);
  EXPECT_NE(first.find("a new warrior enters the SANDREAVERS!"), std::string::npos);
  EXPECT_NE(first.find("TOP TEN"), std::string::npos);
  for (const char* name : {"USER.LST", "GAME.DAT", "SCORE.BLT"})
    EXPECT_TRUE(fs::exists(dir / name)) << name;
  EXPECT_GT(fs::file_size(dir / "GAME.DAT"), 0u);
  EXPECT_GT(fs::file_size(dir / "SCORE.BLT"), 0u);

  PlayCallWithTopTen(dir, second);
  EXPECT_NE(second.find("Welcome back"), std::string::npos);
  EXPECT_EQ(second.find("a new warrior"), std::string::npos);
  fs::remove_all(dir);
}

}  // namespace
