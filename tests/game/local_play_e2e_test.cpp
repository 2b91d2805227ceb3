// The real binary in local mode on a pseudo-terminal.
#include <gtest/gtest.h>

#include "support/pty_session.h"
#include "term/cell_screen.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(LocalPlay, ShowsTheMainMenuAndStatusLineAndQuitsCleanly) {
  fs::path dir = MakeGameDirectory();
  {
    PtySession game(dir, {});
    ASSERT_TRUE(PlayToMainMenu(game)) << game.output;
    EXPECT_TRUE(game.WaitFor("Local Mode"));
    EXPECT_TRUE(game.WaitFor("180 min."));
    game.Send("q");
    ASSERT_TRUE(game.Answer("return to", "x")) << game.output;
    EXPECT_EQ(game.Wait(), 0);
    EXPECT_EQ(game.output.substr(game.output.rfind("\x1b[0m\x1b[?7h")),
              "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l")
        << "the terminal is handed back last";
  }
  fs::remove_all(dir);
}

TEST(LocalPlay, AMissingDataFileEndsWithItsNameAndAFailureStatus) {
  fs::path dir = MakeGameDirectory();
  fs::remove(dir / "REAVERS.TXT");
  {
    PtySession game(dir, {});
    EXPECT_EQ(game.Wait(), 1);
    EXPECT_NE(game.output.find("ERROR: Cannot read REAVERS.TXT"), std::string::npos);
    EXPECT_NE(game.output.find((dir / "REAVERS.TXT").string() + ": no such file"),
              std::string::npos);
  }
  fs::remove_all(dir);
}

// The sysop sees a start-up error once, also on a terminal that has no
// alternate screen and so keeps the door's picture when the door ends.
TEST(LocalPlay, AStartUpErrorStandsOnceOnTheScreen) {
  fs::path dir = MakeGameDirectory();
  fs::remove(dir / "DELAY.DAT");
  {
    PtySession game(dir, {});
    EXPECT_EQ(game.Wait(), 1);
    CellScreen terminal;
    terminal.Write(game.output);
    int shown = 0;
    for (int row = 1; row <= CellScreen::kRows; ++row)
      if (terminal.RowText(row).find("ERROR: Cannot read DELAY.DAT") != std::string::npos) ++shown;
    EXPECT_EQ(shown, 1) << game.output;
  }
  fs::remove_all(dir);
}
