// The screen furniture and the start-up screens, read off the cell screen.
#include "game/screens.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "combat/screen_expect.h"
#include "support/rig.h"

namespace {

constexpr char kDoubleLine = '\xCD';

// n must not be negative: the cast would turn -1 into a huge length, and std::string would throw.
std::string Repeat(char c, int n) {
  return std::string(static_cast<size_t>(n), c);
}

// Bits 4 to 6 of the attribute byte hold the background, so 0x71 gives 7. The mask drops bit 7.
// The shift binds tighter than the &, so no parentheses are needed.
int Background(Rig& rig, int row, int col) {
  return rig.AttrAt(row, col) >> 4 & 7;
}
// The low four bits include the bright bit: 0x0B gives 11, not 3. A check that cares only about
// the hue has to mask the result with 7.
int Foreground(Rig& rig, int row, int col) {
  return rig.AttrAt(row, col) & 15;
}

// The second row argument is the last inner row, not the bottom of the frame: 14 and 15 put the
// top edge on row 14, one inner row on 15 and the bottom edge on 16. The width counts inner
// columns too, so column 8 and width 64 put the right edge at 8 + 64 + 1 = 73, and column 74 must
// stay untouched.
TEST(DrawWindow, SingleFrameOfThreeRows) {
  Rig rig;
  rig.Start();
  rig.Play(
      [](Game& g) { DrawWindow(g, 14, 15, 8, 64, 1, g.colours.FgBlue, g.colours.BgWhite, 0); });
  EXPECT_TEXT_AT(rig, 14, 8, "\xDA" + Repeat('\xC4', 64) + "\xBF");
  EXPECT_TEXT_AT(rig, 15, 8, "\xB3" + Repeat(' ', 64) + "\xB3");
  EXPECT_TEXT_AT(rig, 16, 8, "\xC0" + Repeat('\xC4', 64) + "\xD9");
  EXPECT_EQ(rig.AttrAt(15, 40), 0x71) << "blue on white";
  EXPECT_EQ(rig.AttrAt(17, 8), 0x07) << "nothing below the frame";
  EXPECT_EQ(rig.AttrAt(15, 74), 0x07) << "nothing right of it";
}

// The smallest window: with both rows at 5 the bottom edge falls on row 6, directly under the top
// one, and row 7 stays blank.
TEST(DrawWindow, EqualRowsGiveAFrameWithoutInnerRows) {
  Rig rig;
  rig.Start();
  rig.Play([](Game& g) { DrawWindow(g, 5, 5, 10, 3, 2, "", "", 0); });
  EXPECT_TEXT_AT(rig, 5, 10, "\xC9\xCD\xCD\xCD\xBB");
  EXPECT_TEXT_AT(rig, 6, 10, "\xC8\xCD\xCD\xCD\xBC");
  EXPECT_TEXT_AT(rig, 7, 10, "     ");
}

TEST(DrawWindow, StyleZeroErasesAndTheShadowFallsRightAndBelow) {
  Rig rig;
  rig.Start();
  rig.Play([](Game& g) {
    const Colours& c = g.colours;
    // The field covers rows 2 to 21 and columns 2 to 73. Without it the background would already
    // be black, and the shadow checks would pass even if no shadow were drawn.
    DrawWindow(g, 2, 20, 2, 70, 0, c.FgBlack, c.BgWhite, 0);  // a white field to cast onto
    DrawWindow(g, 5, 7, 10, 20, 2, c.FgRed, c.BgBlue, 1);
  });
  EXPECT_EQ(rig.Text(5, 10, 1), "\xC9");
  // Shadow: columns 32 and 33 of rows 6 to 9, and row 9 from column 12.
  for (int row = 6; row <= 9; ++row)
    for (int col : {32, 33}) EXPECT_EQ(Background(rig, row, col), 0) << row << "," << col;
  // The window fills rows 5 to 8 and columns 10 to 31, so its shadow is shifted one row down and
  // two columns right. The cells checked next lie just outside that shadow and must keep the white
  // field.
  for (int col = 12; col <= 31; ++col) EXPECT_EQ(Background(rig, 9, col), 0) << col;
  EXPECT_EQ(Background(rig, 5, 32), 7) << "the top row casts no shadow";
  EXPECT_EQ(Background(rig, 9, 11), 7);
  EXPECT_EQ(Background(rig, 10, 32), 7);
  EXPECT_EQ(Background(rig, 8, 20), 1) << "the window itself is blue";

  // Style 0 on the same rectangle must blank the edges as well as the inside: 20 inner columns and
  // 2 edges make 22, on rows 5 to 8.
  rig.Play([](Game& g) { DrawWindow(g, 5, 7, 10, 20, 0, "", "", 0); });
  for (int row = 5; row <= 8; ++row) EXPECT_TEXT_AT(rig, row, 10, Repeat(' ', 22)) << row;
}

TEST(DrawWindow, UnknownFrameStyleEndsTheCallAtOnce) {
  Rig rig(true);
  rig.Start();
  rig.Play([](Game& g) { DrawWindow(g, 5, 7, 10, 20, 1, g.colours.FgRed, g.colours.BgBlue, 0); });
  // Pushes out what the first window still has buffered; otherwise those bytes could be counted as
  // sent by the failing call.
  rig.door->FlushOutput();
  const size_t sentBefore = rig.Caller().sent.size();
  int status = rig.Play([](Game& g) { DrawWindow(g, 5, 7, 10, 20, 3, "", "", 0); });
  EXPECT_NE(status, 0);
  // The message is looked for on the rig's own screen, while the checks on `sent` below show that
  // it never reaches the caller.
  EXPECT_TEXT_AT(rig, 1, 1, "ERROR:Wind SUB - incorrect frameStyle%");
  EXPECT_EQ(rig.AttrAt(1, 1), 0x07) << "plain light grey on black";
  EXPECT_EQ(rig.Text(5, 10, 22), std::string(22, ' ')) << "the screen was cleared";
  // This cell lay inside the first window, red on blue, so 0x07 shows that the clearing reset the
  // colours as well as the characters.
  EXPECT_EQ(rig.AttrAt(6, 12), 0x07);
  EXPECT_EQ(rig.Caller().sent.find("ERROR"), std::string::npos);
  EXPECT_EQ(rig.Caller().sent.size(), sentBefore) << "the caller is sent nothing more";
}

TEST(ScreenHeader, TitlesAndTheLargeFrame) {
  Rig rig;
  rig.Start();
  rig.Play([](Game& g) { ScreenHeader(g); });
  EXPECT_TEXT_AT(rig, 3, 36, "SANDREAVERS");
  EXPECT_EQ(rig.AttrAt(3, 36), 0x0E) << "bold yellow";
  EXPECT_TEXT_AT(rig, 3, 65, "Version 1.0");
  EXPECT_EQ(rig.AttrAt(3, 65), 0x0C) << "bold red";
  EXPECT_TEXT_AT(rig, 4, 30, "It's KILL or be KILLED!");
  EXPECT_EQ(rig.Text(7, 2, 1), "\xC9");
  EXPECT_EQ(rig.Text(23, 78, 1), "\xBC");
  EXPECT_EQ(rig.AttrAt(7, 2), 0x0B) << "bold cyan";
}

TEST(PressAnyKey, PromptInTheFrameThenTheEdgeRestored) {
  Rig rig(true);
  rig.Start();
  rig.Keys("x", 1s);
  rig.Play([](Game& g) { ScreenHeader(g); });
  // The header has to be sent before the length is taken, so that the bytes after `before` come
  // from PressAnyKey alone.
  rig.door->FlushOutput();
  const size_t before = rig.Caller().sent.size();
  EXPECT_EQ(rig.Play([](Game& g) { PressAnyKey(g); }), -1);
  // By the time Play returns, the prompt has been wiped from the screen, so it can only be found
  // in the bytes sent.
  const std::string sent = rig.Caller().sent.substr(before);
  EXPECT_NE(sent.find("\xB5 "), std::string::npos);
  EXPECT_NE(sent.find("press any key to continue"), std::string::npos);
  EXPECT_NE(sent.find(" \xC6"), std::string::npos);
  // The prompt takes 2 + 25 + 2 = 29 cells with its end pieces, which is columns 45 to 73. All of
  // them must be double line again.
  EXPECT_TEXT_AT(rig, 23, 45, Repeat(kDoubleLine, 29));
  // The mask ignores the bright bit, so both cyan (3) and bright cyan (11) pass.
  for (int col = 45; col <= 73; ++col) EXPECT_EQ(Foreground(rig, 23, col) & 7, 3) << col;
  EXPECT_EQ(rig.Text(23, 78, 1), "\xBC") << "the corner is untouched";
}

// The labels are padded on the left to 16 characters, counting the colon and the blank, so from
// column 25 each value begins at 25 + 16 = 41.
TEST(StatusScreen, ValuesStartAtColumnFortyOne) {
  Rig rig;
  rig.Start();
  rig.game->player = {.name = "Dusty Rider",
                      .opponentClass = 3,
                      .armour = 2,
                      .gold = 100,
                      .health = 20,
                      .maxHealth = 24,
                      .totalKills = 7,
                      .weapon = 1};
  rig.Play([](Game& g) { StatusScreen(g); });
  const char* rows[] = {
      "          Name: Dusty Rider", "Maximum Health: 24",          "Current Health: 20",
      "         Armor: Chain Mail",  "        Weapon: Short Sword", "Opponent Class: Kings Chosen",
      "          Gold: 100",         "   Total Kills: 7",
  };
  for (int i = 0; i < 8; ++i) EXPECT_TEXT_AT(rig, 11 + i, 25, std::string(rows[i])) << i;
  EXPECT_EQ(rig.Text(10, 21, 1), "\xC9");
  EXPECT_EQ(rig.Text(19, 61, 1), "\xBC");
  EXPECT_EQ(rig.AttrAt(10, 21), 0x0C) << "bright red frame";
  EXPECT_EQ(rig.AttrAt(12, 25), 0x09) << "bright blue label";
  EXPECT_EQ(rig.AttrAt(12, 41), 0x0E) << "bright yellow value";
  EXPECT_EQ(rig.AttrAt(11, 41), 0x0E);
}

// A minus sign takes column 40, which is blank before a positive number, so the digits still start
// at column 41. Item numbers without a name must leave the value blank: armour -1, weapon 4 and
// class 4 stand on rows 14, 15 and 16.
TEST(StatusScreen, NegativeNumbersAndUnknownItems) {
  Rig rig;
  rig.Start();
  rig.game->player = {
      .name = "X", .opponentClass = 4, .armour = -1, .gold = -5, .totalKills = -32768, .weapon = 4};
  rig.Play([](Game& g) { StatusScreen(g); });
  EXPECT_TEXT_AT(rig, 17, 25, std::string("          Gold:-5 "));
  EXPECT_TEXT_AT(rig, 18, 25, std::string("   Total Kills:-32768"));
  for (int row : {14, 15, 16}) EXPECT_TEXT_AT(rig, row, 41, Repeat(' ', 19)) << row;
}

TEST(MachineWarning, OtherKeysRingThenYesAndNoHelp) {
  Rig rig(true);
  rig.Start();
  rig.Keys("x", 1s);
  rig.Keys("y", 2s);
  rig.Keys("n", 3s);
  // Play gives -1 when the function returns and the call goes on, and the exit status when the
  // call ends inside it.
  EXPECT_EQ(rig.Play([](Game& g) { MachineWarning(g); }), -1);
  const std::string& sent = rig.Caller().sent;
  size_t question = sent.find("Do you want to continue? (Y/N)");
  ASSERT_NE(question, std::string::npos);
  // Exactly one bell also shows that the accepted y and n ring nothing.
  EXPECT_EQ(std::count(sent.begin(), sent.end(), '\a'), 1) << "one bell, for the x";
  // The count above already proves that there is a bell; without it, a missing one would give npos
  // and pass this comparison.
  EXPECT_GT(sent.find('\a'), question);
  EXPECT_NE(sent.find("Would you like instructions (Y/N)"), std::string::npos);
  EXPECT_EQ(sent.find("HELP!"), std::string::npos);
  EXPECT_EQ(rig.Text(15, 1, 80), Repeat(' ', 80)) << "the screen is cleared";
}

TEST(MachineWarning, YesToInstructionsShowsTheHelpScreen) {
  Rig rig(true);
  rig.Start();
  rig.Keys("Y", 1s);
  rig.Keys("y", 2s);
  rig.Keys(" ", 3s);  // leaves the help screen
  EXPECT_EQ(rig.Play([](Game& g) { MachineWarning(g); }), -1);
  const std::string& sent = rig.Caller().sent;
  EXPECT_GT(sent.find(" HELP! "), sent.find("Would you like instructions (Y/N)"));
  EXPECT_NE(sent.find("press any key to continue"), std::string::npos);
}

TEST(HelpScreen, ListsBothMenus) {
  Rig rig;
  rig.Start();
  // HelpScreen waits for a key before it returns, so one is queued beforehand.
  rig.Keys(" ", 1s);
  rig.Play([](Game& g) { HelpScreen(g); });
  EXPECT_TEXT_AT(rig, 7, 4, std::string(" HELP! "));
  EXPECT_TEXT_AT(rig, 8, 25, std::string("Main Menu:"));
  EXPECT_TEXT_AT(rig, 9, 25, std::string("Fight ----------> fight an opponent"));
  EXPECT_TEXT_AT(rig, 12, 25, std::string("Brothel --------> rent a lady [optional]"));
  EXPECT_TEXT_AT(rig, 14, 25, std::string("Quit to BBS ----> exit program"));
  EXPECT_TEXT_AT(rig, 16, 25, std::string("Secondary Menu:"));
  EXPECT_TEXT_AT(rig, 17, 25, std::string("Armor shop -----> buy armor"));
  EXPECT_TEXT_AT(rig, 21, 25, std::string("Quit to main ---> go to main menu"));
  EXPECT_EQ(rig.AttrAt(7, 5), 0x0D) << "bright magenta";
  EXPECT_EQ(rig.AttrAt(8, 25), 0x0C) << "bright red";
  EXPECT_EQ(rig.AttrAt(9, 25), 0x0F) << "bright white";
  // The bottom edge is whole again after the key, just as PressAnyKey leaves it.
  EXPECT_TEXT_AT(rig, 23, 45, Repeat(kDoubleLine, 29));
}

// Either case of the letter is a refusal. It ends the call with status 0, a normal exit, where a
// yes lets the call go on with -1.
TEST(MachineWarning, NoEndsTheCallAfterAKey) {
  for (const char* no : {"n", "N"}) {
    Rig rig(true);
    rig.Start();
    rig.Keys(no, 1s);
    rig.Keys("z", 5s);
    const auto start = rig.clock.Now();
    EXPECT_EQ(rig.Play([](Game& g) { MachineWarning(g); }), 0);
    // The refusal arrives at 1 second and the next key at 5, so a shorter time would mean that the
    // call ended without waiting for that second key.
    EXPECT_GE(rig.clock.Now() - start, 5s) << "waits for the key";
    EXPECT_NE(rig.Caller().sent.find("press a key to return to the BBS"), std::string::npos);
    EXPECT_FALSE(rig.Caller().closed) << "no closing steps";
  }
}

}  // namespace
