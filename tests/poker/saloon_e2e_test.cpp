// One hand at the saloon in the real binary, played locally on a
// pseudo-terminal.
#include <gtest/gtest.h>

#include "support/pty_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
// Waits for `prompt` in what arrives from now on, then types `keys`.
bool Answer(PtySession& game, std::string_view prompt, std::string_view keys) {
  bool shown = game.WaitFor(prompt);
  game.output.clear();
  game.Send(keys);
  return shown;
}
}  // namespace

TEST(SaloonPlay, PlaysAHandAndReturnsToTheMainMenu) {
  fs::path dir = MakeGameDirectory();
  {
    PtySession game(dir, {});
    ASSERT_TRUE(Answer(game, "continue? (Y/N)", "y")) << game.output;
    ASSERT_TRUE(Answer(game, "instructions (Y/N)", "n")) << game.output;
    ASSERT_TRUE(Answer(game, "good luck!", " ")) << game.output;
    ASSERT_TRUE(Answer(game, "uit to BBS", "s")) << game.output;
    ASSERT_TRUE(Answer(game, "Video poker", "p")) << game.output;
    ASSERT_TRUE(Answer(game, "Gold: ", " ")) << game.output;
    ASSERT_TRUE(Answer(game, "Wager how much: ", "1\r")) << game.output;
    game.Drain(300ms);  // the deal
    game.Send("d");
    ASSERT_TRUE(Answer(game, "press any key", " ")) << game.output;
    game.Drain(300ms);  // the next hand's card backs
    game.Send("q");
    ASSERT_TRUE(Answer(game, "uit to BBS", "q")) << "back at the main menu";
    ASSERT_TRUE(Answer(game, "return to", "x")) << game.output;
    EXPECT_EQ(game.Wait(), 0);
  }
  fs::remove_all(dir);
}
