// What the door's output puts on the caller's line and the local screen.
#include <gtest/gtest.h>

#include "support/caller_screen.h"
#include "support/rig.h"

namespace {
std::string Repeat(char c, int n) {
  return std::string(n, c);
}
}  // namespace

TEST(DoorOutput, StatusLineShowsNameModeAndMinutesInItsOwnColour) {
  Rig rig;
  rig.session.userName = "dusty RIDER";
  rig.Start();
  EXPECT_EQ(rig.Text(25, 1, 13), " Dusty Rider ");
  EXPECT_EQ(rig.Text(25, 42, 10), "Local Mode");
  EXPECT_EQ(rig.Text(25, 72, 9), " 180 min.");
  for (int col : {1, 40, 80}) EXPECT_EQ(rig.AttrAt(25, col), 0x1B) << col;
}

// The time field is written only when it would change, yet it is back after
// whatever writes over the status row: a clear, a message, a pause.
TEST(DoorOutput, TheTimeFieldReturnsAfterTheStatusRowIsWrittenOver) {
  Rig rig;
  rig.Start();
  rig.door->DoorPrint("\f");
  EXPECT_EQ(rig.Text(25, 72, 9), " 180 min.") << "after a form feed";
  rig.door->DoorStatusMessage("Hello");
  rig.door->DoorPrint("x");
  EXPECT_EQ(rig.Text(25, 72, 9), " 180 min.") << "after a message";
  rig.door->DoorPauseClock();
  rig.door->DoorPrint("x");
  rig.door->DoorResumeClock();
  rig.door->DoorPrint("x");
  EXPECT_EQ(rig.Text(25, 72, 9), " 180 min.") << "after a pause";
}

TEST(DoorOutput, RemoteStatusLineShowsTheConnection) {
  Rig rig(true);
  rig.session.connectionText = "38400 baud";
  rig.Start();
  EXPECT_EQ(rig.Text(25, 42, 10), "38400 baud");
}

TEST(DoorOutput, DoubleBoxCoversRowsTopToBottomPlusOne) {
  Rig rig;
  rig.Start();
  rig.door->DoorBox(5, 10, 8, 30, 4);
  EXPECT_EQ(rig.Text(5, 10, 21), "\xc9" + Repeat('\xcd', 19) + "\xbb");
  for (int row = 6; row <= 8; ++row)
    EXPECT_EQ(rig.Text(row, 10, 21), "\xba" + Repeat(' ', 19) + "\xba") << row;
  EXPECT_EQ(rig.Text(9, 10, 21), "\xc8" + Repeat('\xcd', 19) + "\xbc");
  EXPECT_EQ(rig.Screen().Row(), 9) << "no line break after the bottom edge";
  EXPECT_EQ(rig.Screen().Col(), 31);
}

TEST(DoorOutput, BoxStylesPickTheirCorners) {
  struct Case {
    int style;
    char topLeft, vertical;
  } cases[] = {{1, '\xda', '\xb3'}, {2, '\xd5', '\xb3'}, {3, '\xd6', '\xba'}, {9, '\xda', '\xb3'}};
  for (const Case& c : cases) {
    Rig rig;
    rig.Start();
    rig.door->DoorBox(2, 3, 3, 7, c.style);
    EXPECT_EQ(rig.Screen().At(2, 3).ch, static_cast<uint8_t>(c.topLeft)) << c.style;
    EXPECT_EQ(rig.Screen().At(3, 3).ch, static_cast<uint8_t>(c.vertical)) << c.style;
  }
}

TEST(DoorOutput, BoxAtColumnOneSendsAForwardMoveOfZero) {
  Rig rig(true);
  rig.Start();
  rig.door->DoorBox(2, 1, 3, 5, 1);
  rig.door->FlushOutput();
  EXPECT_NE(rig.Caller().sent.find("\x1b[0C\xb3"), std::string::npos);
  EXPECT_EQ(rig.Screen().At(3, 2).ch, 0xb3) << "terminals move one column for 0";
}

TEST(DoorOutput, BackspaceErasesLocallyButReachesTheCallerAsOneByte) {
  Rig rig(true);
  rig.Start();
  rig.door->DoorPrint("ab\b");
  rig.door->FlushOutput();
  EXPECT_EQ(rig.Text(1, 1, 2), "a ");
  EXPECT_EQ(rig.Screen().Col(), 2);
  EXPECT_NE(rig.Caller().sent.find("ab\b"), std::string::npos);
  EXPECT_EQ(rig.Caller().sent.find("\b \b"), std::string::npos);
}

TEST(DoorOutput, FormFeedClearsBothScreensAndTheStatusLineReturns) {
  Rig rig(true);
  rig.Start();
  rig.door->DoorPrint("junk\f");
  rig.door->FlushOutput();
  EXPECT_EQ(rig.Text(1, 1, 4), "    ");
  EXPECT_EQ(rig.Text(25, 2, 7), "Unknown");
}

// A form feed is the door's own wherever it stands: one that cuts a sequence
// short still clears the local screen, and what follows is text again.
TEST(DoorOutput, FormFeedInsideASequenceClearsTheLocalScreen) {
  for (const char* text : {"junk\x1b[1\fcd", "junk\x1b\fcd"}) {
    Rig rig(true);
    rig.Start();
    rig.door->DoorPrint(text);
    rig.door->FlushOutput();
    EXPECT_EQ(rig.Text(1, 1, 6), "cd    ") << text + 5;
    EXPECT_EQ(rig.Text(25, 2, 7), "Unknown") << text + 5;
  }
}

// Texts are read as one stream: a sequence cut between two of them reaches
// the caller and the local screen whole.
TEST(DoorOutput, ASequenceCutBetweenTextsReachesBothScreensWhole) {
  Rig rig(true);
  rig.Start();
  rig.door->DoorPrint("\x1b[1;3");
  rig.door->DoorPrint("1mR\x1b[");
  rig.door->DoorPrint("3;4HB");
  rig.door->FlushOutput();
  CellScreen caller;
  caller.Write(rig.Caller().sent);
  for (const CellScreen* screen : {&rig.Screen(), &caller}) {
    EXPECT_EQ(screen->At(1, 1).ch, 'R');
    EXPECT_EQ(screen->At(1, 1).attr, 0x0C) << "bright red";
    EXPECT_EQ(screen->At(3, 4).ch, 'B');
  }
}

// Ordinary ANSI terminals ignore a form feed: an ANSI caller is sent the
// ANSI clear in its place, a caller without ANSI the form feed.
TEST(DoorOutput, FormFeedReachesTheCallerAsTheirTerminalClears) {
  struct Case {
    const char* ansi;
    bool exact;
    std::string expected;
  } cases[] = {
      {"1", true, "junk\x1b[2J\x1b[Hnext"},
      {"0", true, "junk\fnext"},
      {"0", false, "junk\fnext"},
  };
  for (const Case& c : cases) {
    Rig rig(true);
    rig.session.ansiText = c.ansi;
    rig.door->ExactOutput(c.exact);
    rig.Start();
    rig.door->DoorPrint("junk\fnext");
    rig.door->FlushOutput();
    EXPECT_TRUE(rig.Caller().sent.ends_with(c.expected)) << c.ansi << " " << c.exact;
  }
  Rig rig(true);
  rig.Start();
  rig.door->DoorLocate(5, 5);
  rig.door->DoorPrint("junk\fnext");
  rig.door->FlushOutput();
  const std::string& sent = rig.Caller().sent;
  EXPECT_EQ(sent.find('\f'), std::string::npos) << "an encoded ANSI caller is never sent one";
  EXPECT_TRUE(sent.ends_with("junk\x1b[2J\x1b[Hnext")) << sent;
}

// Whatever the texts hold, cut wherever, the caller's screen drawn from the
// encoded bytes is the one drawn from the bytes as written: form feeds and
// backspaces inside sequences, sequences cut between texts or longer than a
// parser keeps, and texts only the caller is sent.
TEST(DoorOutput, AnEncodedCallerSeesWhatTheTextsAsWrittenDraw) {
  const std::string overlong = "\x1b[" + std::string(50, '1') + ";3";
  const std::vector<std::vector<std::string>> calls = {
      {"junk\x1b[1\fcd", "\x1b[5;5Hx\x1b\fy"},
      {"\x1b[3;3Hab\x1b[1\b", "c\x1b[", "31mred\b\bX"},
      {"\x1b[10;10Hq", overlong, "1mlong\x1b[" + std::string(40, ';') + "\fafter"},
      {"\x1b[2;2Hone\x1b[3", "!remote\x1b[1;32m", "two\x1b[24;79Hxyz\r\nscroll"},
  };
  for (const auto& texts : calls) {
    Rig exact(true), encoded(true);
    exact.door->ExactOutput(true);
    for (Rig* rig : {&exact, &encoded}) {
      rig->Start();
      for (const std::string& text : texts) {
        if (text.starts_with("!"))
          rig->door->DoorSendRemote(text.substr(1));
        else
          rig->door->DoorPrint(text);
        rig->door->FlushOutput();
      }
    }
    CellScreen asWritten, fromEncoded;
    asWritten.Write(exact.Caller().sent);
    fromEncoded.Write(encoded.Caller().sent);
    EXPECT_EQ(CallerScreenDifference(asWritten, fromEncoded), "") << texts[0];
  }
}

TEST(DoorOutput, ScrollingMovesTheTextWindowOnly) {
  Rig rig;
  rig.Start();
  rig.door->DoorLocate(1, 1);
  rig.door->DoorPrint("top");
  rig.door->DoorLocate(24, 1);
  rig.door->DoorPrint("bottom\r\n");
  EXPECT_EQ(rig.Text(23, 1, 6), "bottom");
  EXPECT_EQ(rig.Text(24, 1, 6), "      ");
  EXPECT_EQ(rig.Text(1, 1, 3), "   ") << "row 1 scrolled away";
  EXPECT_EQ(rig.Text(25, 2, 7), "Unknown") << "the status line never scrolls";
  rig.door->DoorLocate(24, 80);
  rig.door->DoorPrint("X");
  EXPECT_EQ(rig.Screen().At(23, 80).ch, 'X') << "a byte in column 80 of row 24 scrolls";
  EXPECT_EQ(rig.AttrAt(24, 1), 0x07);
}

// What reaches the local screen never moves its cursor onto the status row
// or writes there: not an erasure, nor a backspace inside a sequence.
TEST(DoorOutput, NoTextReachesTheStatusRow) {
  for (const char* text : {"\x1b[2J", "\x1b[1;1H\x1b[J", "\x1b[24;80H\x1b[1\b", "\x1b[25;1Hx",
                           "\x1b[24;1H\x1b[s\r\n\x1b[u\x1b[B"}) {
    Rig rig;
    rig.Start();
    std::string status = rig.Screen().RowText(25);
    rig.door->LocalWrite(text);
    EXPECT_EQ(rig.Screen().RowText(25), status) << text + 1;
    EXPECT_LT(rig.Screen().Row(), 25) << text + 1;
  }
}

TEST(DoorOutput, WithoutAnsiColoursAreEmptyButCursorMovesStillGo) {
  Rig rig(true);
  rig.session.ansiText = "0";
  rig.Start();
  EXPECT_EQ(rig.game->colours.FgRed, "");
  EXPECT_EQ(rig.game->colours.ColourReset, "");
  EXPECT_EQ(rig.door->Messages()[message::kTimeExceeded].substr(0, 4), "\r\n\r\n");
  rig.door->DoorLocate(3, 4);
  rig.door->FlushOutput();
  EXPECT_NE(rig.Caller().sent.find("\x1b[3;4H"), std::string::npos);
}

TEST(DoorOutput, CenterTextMovesWithAnsiLevelOneAndPadsOtherwise) {
  struct Case {
    const char* ansi;
    std::string text, expected;
  } cases[] = {
      {"1", "abc", "\x1b[38Cabc"},
      {"1", std::string(80, 'x'), "\x1b[0C" + std::string(80, 'x')},
      // Too long for the line: clipped to end in column 80, never moved left.
      {"1", std::string(81, 'x'), "\x1b[0C" + std::string(79, 'x')},
      {"1", "Welcome " + std::string(100, 'n') + " good luck!",
       "\x1b[0CWelcome " + std::string(71, 'n')},
      {"0", std::string(120, 'x'), std::string(80, 'x')},
      {"0", "abcd", std::string(38, ' ') + "abcd"},
      {"2", "abcd", std::string(38, ' ') + "abcd"},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.session.ansiText = c.ansi;
    rig.Start();
    EXPECT_EQ(rig.door->CenterText(c.text), c.expected) << c.ansi << " " << c.text.size();
  }
}

TEST(DoorOutput, BellAndRemoteTextNeverShowLocally) {
  Rig rig;
  rig.Start();
  rig.door->DoorLocate(2, 1);
  rig.door->DoorBell();
  rig.door->DoorSendRemote("caller only");
  EXPECT_EQ(rig.Text(2, 1, 11), std::string(11, ' '));
  EXPECT_EQ(rig.Screen().Col(), 1);
}

TEST(DoorOutput, AScreenReachesTheCallerInOneWrite) {
  Rig rig(true);
  rig.Start();
  rig.door->FlushOutput();
  int before = rig.Caller().writes;
  for (int row = 1; row <= 20; ++row) {
    rig.door->DoorLocate(row, 1);
    rig.door->DoorPrint("line of the screen");
  }
  rig.Caller().Type("x");
  EXPECT_EQ(rig.door->DoorGetKey(), "x");
  EXPECT_EQ(rig.Caller().writes - before, 1);
}

TEST(DoorOutput, ALineThatTakesSeveralSendsArrivesWhole) {
  Rig rig(true);
  rig.Start();
  rig.Caller().sendLimit = 7;
  rig.door->DoorPrint("a long line that the link takes in pieces");
  rig.door->FlushOutput();
  EXPECT_NE(rig.Caller().sent.find("a long line that the link takes in pieces"), std::string::npos);
}

// A screen of texts asks the line for its carrier once, not once a text,
// and a hang-up during output is seen by the first text after a wait.
TEST(DoorOutput, AScreenOfTextsAsksForTheCarrierOnce) {
  Rig rig(true);
  rig.Start();
  const int before = rig.Caller().carrierAsks;
  EXPECT_EQ(rig.Play([](Game& g) {
    for (int i = 0; i < 100; ++i) g.door.DoorPrint("text ");
  }),
            -1);
  EXPECT_LE(rig.Caller().carrierAsks - before, 2);
  rig.Caller().DropCarrier();
  EXPECT_EQ(rig.Play([](Game& g) {
    g.door.DelayTicks(1);
    g.door.DoorPrint("one more");
  }),
            0)
      << "the call ended";
}
