// The main menu, the secondary menu, the time check and the quit path.
#include "app/main_loop.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/startup.h"
#include "game/time_left.h"
#include "support/odd_files.h"
#include "support/rig.h"
#include "term/key_decoder.h"

namespace {
// Plays the main loop and gives the status the call ended with. Play answers -1 when the function
// it runs simply returns, so a 0 here means that the call was ended from within the loop.
int PlayMenu(Rig& rig) {
  return rig.Play([](Game& g) { MainLoop(g); });
}

// Fills in the player directly, so a test of the menu needs no login. Health starts at its
// maximum, and opponentClass is left as it was. The tests call this after rig.Start().
void GivePlayer(Rig& rig, int16_t maxHealth, int16_t kills) {
  rig.game->player.name = "Tester";
  rig.game->player.maxHealth = maxHealth;
  rig.game->player.health = maxHealth;
  rig.game->player.killsSinceAdvance = kills;
}
}  // namespace

TEST(MainLoop, QuitsWithEitherCaseOfQ) {
  for (const char* quit : {"q", "Q"}) {
    Rig rig;
    rig.Start();
    // Keys come at set times on the rig's clock: q chooses to quit, and x, a second later, answers
    // the prompt that follows. The last key is due at 2s, which is why less than 3s shows that the
    // keys ended the call.
    rig.Keys(quit, 1s);
    rig.Keys("x", 2s);
    auto start = rig.clock.Now();
    EXPECT_EQ(PlayMenu(rig), 0);
    EXPECT_LT(rig.clock.Now() - start, 3s) << "ended by the keys, not by the time-out";
    EXPECT_EQ(rig.Text(25, 29, 21), "  Returning to BBS...");
  }
}

TEST(MainLoop, QuitAsksForAKeyToReturnToTheBbs) {
  Rig rig;
  rig.Start();
  rig.Keys("q", 1s);
  rig.Keys("x", 2s);
  // Falls between the q at 1s and the x at 2s, so the call stops while the prompt is still on the
  // screen to be read.
  rig.console.AltKey(scan::kAltX, 1500ms);  // the sysop ends the call at the last prompt
  rig.Play([](Game& g) { MainLoop(g); });
  EXPECT_EQ(rig.Text(20, 1, 29), "Press a key to return to  BBS");
}

TEST(MainLoop, DrawsTheKeyLineWithItsLetters) {
  Rig rig;
  rig.Start();
  rig.Play([](Game& g) { MainMenuPrompt(g); });
  EXPECT_EQ(rig.Text(21, 6, 67),
            "(F)ight, (D)octor, (B)rothel, (S)aloon, (O)ther menu, (Q)uit to BBS");
  EXPECT_EQ(rig.AttrAt(21, 6), 0x03) << "cyan on black";
  EXPECT_EQ(rig.AttrAt(21, 7), 0x0C) << "letters in bold red";
  // The Q: the line starts at column 6 and the Q stands 55 characters further on. In these
  // attributes the low four bits are the foreground, so 0x0C is red, 4, with the bright bit, 8.
  EXPECT_EQ(rig.AttrAt(21, 61), 0x0C);
}

TEST(MainLoop, UnknownKeysRingTheBellAndRedraw) {
  // A caller's cursor keys are unknown keys too: none may open the section
  // its last letter names.
  for (std::string key : {"z", "\x1b[B", "\x1b[D", "\x1b[A"}) {
    Rig rig(true);
    rig.Start();
    rig.Keys(key, 1s);
    rig.Keys("q", 2s);
    rig.Keys("x", 3s);
    EXPECT_EQ(PlayMenu(rig), 0);
    std::string sent = Sent(rig);
    EXPECT_NE(sent.find('\a'), std::string::npos) << key;
    EXPECT_EQ(sent.find("Brothel is closed"), std::string::npos) << key;
    // The search leaves out the "(Q)" because the Q has a colour of its own, and so colour codes
    // stand inside that word in what is sent. If the first search finds nothing, first + 1 wraps
    // to 0 and the second finds nothing either, so the check still fails.
    size_t first = sent.find("uit to BBS"), second = sent.find("uit to BBS", first + 1);
    EXPECT_NE(second, std::string::npos) << "the main screen is drawn again";
  }
}

TEST(MainLoop, AdvancesMaximumHealthEveryTenKills) {
  // Ten kills or more add 4 to the maximum, up to 40, and set the count to 0 with nothing carried
  // over: 36 with 12 kills gives 40 and 0. At 40 the maximum stays but the count is still cleared,
  // and 9 kills change neither.
  struct Case {
    int16_t maxHealth, kills, newMax, newKills;
  } cases[] = {
      {20, 10, 24, 0}, {24, 10, 28, 0}, {36, 12, 40, 0}, {40, 10, 40, 0}, {20, 9, 20, 9},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.Start();
    GivePlayer(rig, c.maxHealth, c.kills);
    rig.Keys("q", 1s);
    rig.Keys("x", 2s);
    PlayMenu(rig);
    EXPECT_EQ(rig.game->player.maxHealth, c.newMax) << c.maxHealth << "/" << c.kills;
    EXPECT_EQ(rig.game->player.killsSinceAdvance, c.newKills);
  }
}

TEST(MainLoop, KeepsTheOpponentClassAtTheFloor) {
  Rig rig;
  rig.Start();
  GivePlayer(rig, 40, 0);
  // GivePlayer does not touch opponentClass, so the 2 expected at the end has to come from the
  // loop holding the class to this floor.
  rig.game->classFloor = 2;
  rig.Keys("q", 1s);
  rig.Keys("x", 2s);
  PlayMenu(rig);
  EXPECT_EQ(rig.game->player.opponentClass, 2);
}

TEST(MainLoop, ClosedSectionShowsItsNoticeAndReturns) {
  Rig rig;
  rig.Start();
  rig.Keys("b", 1s);
  // The blank answers the closed section's notice. Only back at the main menu can the q at 3s and
  // the x at 4s end the call, and the 5s limit below shows that they did.
  rig.Keys(" ", 2s);
  rig.Keys("q", 3s);
  rig.Keys("x", 4s);
  auto start = rig.clock.Now();
  EXPECT_EQ(PlayMenu(rig), 0);
  EXPECT_LT(rig.clock.Now() - start, 5s);
}

TEST(CheckTimeLeft, UnderFourMinutesTheCallEndsAfterOneKey) {
  Rig rig;
  rig.session.minutesText = "3";
  rig.Start();
  GivePlayer(rig, 20, 0);
  // No q is sent: with three minutes left the call ends by itself, with status 0, once its window
  // has had a key.
  rig.Keys("f", 1s);
  rig.Keys(" ", 2s);
  auto start = rig.clock.Now();
  EXPECT_EQ(PlayMenu(rig), 0);
  EXPECT_LT(rig.clock.Now() - start, 3s);
  EXPECT_EQ(rig.Text(25, 29, 21), "  Returning to BBS...");
}

TEST(CheckTimeLeft, ShowsTheOutOfTimeWindow) {
  Rig rig;
  rig.session.minutesText = "3";
  rig.Start();
  rig.Play([](Game& g) { CheckTimeLeft(g); });  // ends at its key wait
  EXPECT_EQ(rig.Text(15, 12, 59), "You are out of time for today - Please play again tommorow.");
}

TEST(CheckTimeLeft, ReturnsWithFourMinutesLeft) {
  Rig rig;
  rig.session.minutesText = "4";
  rig.Start();
  // Four minutes is the first value that lets the call go on; the tests above show three ending
  // it. The -1 means that CheckTimeLeft returned to its caller.
  EXPECT_EQ(rig.Play([](Game& g) { CheckTimeLeft(g); }), -1);
}

TEST(OtherMenu, UnknownKeysRingAndWaitOnTheSameScreen) {
  Rig rig(true);
  rig.Start();
  // Both keys are waiting from the start. The z may ring the bell but must not cost the q behind
  // it, since no later key comes to leave the menu.
  rig.Keys("zq");
  EXPECT_EQ(rig.Play([](Game& g) { OtherMenu(g); }), -1);
  EXPECT_EQ(rig.Text(21, 6, 67),
            "(A)rmor, (W)eapons, (O)pponent class, (H)igh scores, (Q)uit to main");
  EXPECT_EQ(rig.AttrAt(21, 7), 0x0A) << "letters in bright green";
  EXPECT_NE(Sent(rig).find('\a'), std::string::npos);
}

TEST(StartUp, RefusesACallerWithoutAnsi) {
  Rig rig(true);
  rig.session.ansiText = "0";
  rig.Start();
  EXPECT_EQ(rig.PlayWholeCall(), 0);
  EXPECT_NE(Sent(rig).find("Sorry, but you need ANSI to play this game.\r\n\r\n"),
            std::string::npos);
}

TEST(StartUp, DataFileFaultsEndWithAnErrorNamingTheFile) {
  // Two of the numbers are chosen for their size. 4294967546 is 2^32 + 250, so cut to 32 bits it
  // would pass for a plausible 250, and 99999 is more than the int16_t that holds the pacing
  // number can take.
  struct Case {
    const char* file;
    const char* content;  // null: the file is missing
    const char* message;
  } cases[] = {
      {"DELAY.DAT", nullptr, "ERROR: Cannot read DELAY.DAT"},
      {"DELAY.DAT", "", "ERROR: DELAY.DAT holds no pacing number"},
      {"DELAY.DAT", "fast\r\n", "ERROR: DELAY.DAT holds no pacing number"},
      {"DELAY.DAT", "4294967546\r\n", "ERROR: DELAY.DAT holds no pacing number"},  // no wrap
      {"DELAY.DAT", "99999\r\n", "ERROR: DELAY.DAT holds no pacing number"},
      {"REAVERS.TXT", nullptr, "ERROR: Cannot read REAVERS.TXT"},
      {"REAVERS.TXT", "one\r\ntwo\r\n", "ERROR: REAVERS.TXT is too short"},
  };
  for (const Case& c : cases) {
    Rig rig;
    // The file goes first in each case, so a null content leaves it missing and an empty string
    // leaves a file of no bytes.
    std::filesystem::remove(rig.File(c.file));
    if (c.content) std::ofstream(rig.File(c.file), std::ios::binary) << c.content;
    rig.Start();
    EXPECT_EQ(rig.PlayWholeCall(), 1) << c.file;
    // The message with its path can be longer than one screen row, so two rows are joined before
    // searching.
    std::string screen = rig.Screen().RowText(2) + rig.Screen().RowText(3);
    EXPECT_NE(screen.find(c.message), std::string::npos) << screen;
    EXPECT_NE(screen.find(rig.File(c.file).string()), std::string::npos) << screen;
  }
}

// A data file or a player file that is a device, a FIFO or far too long is
// refused by name at once, never read without end: the call ends with the
// file and the reason on the sysop's screen.
TEST(StartUp, OddFilesEndTheCallWithTheirReason) {
  const std::pair<const char*, OddFile> cases[] = {
      {"DELAY.DAT", kLinkToDevZero}, {"REAVERS.TXT", kLinkToDevZero}, {"REAVERS.TXT", kFifo},
      {"DELAY.DAT", kFileOver64K},   {"GAME.DAT", kLinkToDevZero},    {"USER.LST", kLinkToDevZero},
      {"GAME.DAT", kFifo},           {"GAME.DAT", kHugeFile},
  };
  for (const auto& [file, odd] : cases) {
    Rig rig;
    PlaceOddFile(rig.File(file), odd);
    rig.Start();
    rig.Keys("y", 1s);  // past the machine warning
    rig.Keys("n", 1s);  // and the instructions, to the login
    EXPECT_EQ(rig.PlayWholeCall(), 1) << file << ": " << odd.reason;
    std::string screen = rig.Screen().RowText(2) + rig.Screen().RowText(3);
    // Only the common start is checked, because the wording after it differs between a data file
    // and the player file.
    EXPECT_NE(screen.find("ERROR: Cannot "), std::string::npos) << screen;
    EXPECT_NE(screen.find(rig.File(file).string()), std::string::npos) << screen;
    EXPECT_NE(screen.find(odd.reason), std::string::npos) << screen;
  }
}

TEST(StartUp, ReadsThePacingNumberAndTwentyBattleLines) {
  // The first whole number in the text counts: blanks, empty lines and words before it are
  // skipped, and reading stops at the first character that is not a digit, so "-5,7" gives -5. A
  // leading zero does not mean octal: "032767" is 32767, the largest int16_t.
  const struct {
    const char* text;
    int16_t delay;
  } delays[] = {{" 120 \r\n", 120}, {"\r\n\r\n250\r\n", 250}, {"+250", 250}, {"delay = 90\n", 90},
                {"-5,7", -5},       {"032767", 32767}};
  for (const auto& d : delays) {
    Rig rig;
    std::ofstream(rig.File("DELAY.DAT"), std::ios::binary) << d.text;
    std::ofstream text(rig.File("REAVERS.TXT"), std::ios::binary);
    // One line more than the game keeps, to show that a longer file is accepted. The comma and the
    // quotes must come through as plain text, and the kept lines count from 1.
    for (int i = 1; i <= 21; ++i) text << "line, \"" << i << "\"\r\n";
    // Closing writes out what the stream still buffers; otherwise the call could find the file too
    // short.
    text.close();
    rig.Start();
    rig.Keys("yn ");    // the warning, no instructions, the greeting
    rig.Keys("q", 1s);  // after the main menu has flushed what came before
    rig.Keys("x", 2s);
    auto start = rig.clock.Now();
    EXPECT_EQ(rig.PlayWholeCall(), 0) << d.text;
    EXPECT_LT(rig.clock.Now() - start, 3s) << "ended by the quit, not by the time-out";
    EXPECT_EQ(rig.game->strikeDelay, d.delay) << d.text;
    EXPECT_EQ(rig.game->battleLines[1], "line, \"1\"");
    EXPECT_EQ(rig.game->battleLines[20], "line, \"20\"");
  }
}
