/*
 * Feeds byte strings with ANSI sequences to a CellScreen and reads back its cells, colours and
 * cursor. Rows and columns count from 1 on a screen of 25 by 80. Write interprets control bytes
 * and moves the cursor, while PutText and FillRow address cells directly.
 */
#include "door/cell_screen.h"

#include <gtest/gtest.h>

TEST(CellScreen, PositionsAndMovesTheCursor) {
  CellScreen s;
  // Traced: ab fills columns 10 and 11, the move by 2 puts c in 14, the move by 0 counts as 1 and
  // puts d in 16, and 3 back from 17 is 14 again.
  s.Write("\x1b[5;10Hab\x1b[2Cc\x1b[0Cd\x1b[3De");
  EXPECT_EQ(s.Text(5, 10, 2), "ab");
  EXPECT_EQ(s.At(5, 16).ch, 'd') << "a forward move of 0 moves one column";
  EXPECT_EQ(s.At(5, 14).ch, 'e') << "written over the c";
}

TEST(CellScreen, SetsColoursAsAPcAttribute) {
  CellScreen s;
  // The attribute holds the background in the high digit and the colour in the low one. Bold adds
  // 8 to red's 4, giving 0C; blinking sets the top bit, turning 71 into F1.
  s.Write("\x1b[1m\x1b[31mR\x1b[0;47;34mB\x1b[5mK\x1b[0mN");
  EXPECT_EQ(s.At(1, 1).attr, 0x0C);  // bright red on black
  EXPECT_EQ(s.At(1, 2).attr, 0x71);  // blue on white
  EXPECT_EQ(s.At(1, 3).attr, 0xF1);  // blinking
  EXPECT_EQ(s.At(1, 4).attr, 0x07);
}

TEST(CellScreen, WrapsAtOnceAfterColumn80) {
  CellScreen s;
  s.Write("\x1b[3;80HX");
  EXPECT_EQ(s.At(3, 80).ch, 'X');
  EXPECT_EQ(s.Row(), 4);
  EXPECT_EQ(s.Col(), 1);
}

TEST(CellScreen, LowBytesAreGlyphsExceptTheControls) {
  CellScreen s;
  s.Write("\x03\x04\x05\x06\a");
  EXPECT_EQ(s.Text(1, 1, 4), "\x03\x04\x05\x06");
  EXPECT_EQ(s.Col(), 5) << "the bell shows nothing";
  // The second backspace has nowhere to go in column 1, so Y replaces Z and leaves the cursor in
  // column 2, where W lands one row down.
  s.Write("\rZ\b\bY\nW");
  EXPECT_EQ(s.At(1, 1).ch, 'Y');
  EXPECT_EQ(s.At(2, 2).ch, 'W') << "line feed keeps the column";
}

TEST(CellScreen, ClearsTheScreenAndLines) {
  CellScreen s;
  s.Write("\x1b[2;1Habcdef\x1b[2;3H\x1b[K");
  EXPECT_EQ(s.Text(2, 1, 4), "ab  ");
  s.Write("\x1b[2;1H\x1b[2K");
  EXPECT_EQ(s.Text(2, 1, 2), "  ");
  s.Write("\x1b[9;9Hq\x1b[2J");
  EXPECT_EQ(s.At(9, 9).ch, ' ');
  EXPECT_EQ(s.Row(), 1);
  EXPECT_EQ(s.Col(), 1) << "clear screen homes the cursor";
}

TEST(CellScreen, DirectWritesClipAtColumn80AndKeepColours) {
  CellScreen s;
  s.FillRow(25, 0x1B);
  s.PutText(25, 78, "abcd");
  EXPECT_EQ(s.Text(25, 78, 3), "abc");
  EXPECT_EQ(s.At(25, 78).attr, 0x1B);
}

// The last case has 100000 empty parameters before its 5;5. Only the first two count for a
// position, and an empty one means 1.
TEST(CellScreen, HugeOrEndlessParametersStayInsideTheScreen) {
  struct Case {
    std::string bytes;
    int row, col;
  } cases[] = {
      {"\x1b[12;40H\x1b[2147483647B", 25, 40},
      {"\x1b[12;40H\x1b[99999999999999999999A", 1, 40},
      {"\x1b[12;40H\x1b[2147483647C", 12, 80},
      {"\x1b[12;40H\x1b[" + std::string(100000, '9') + "D", 12, 1},
      {"\x1b[" + std::string(100000, ';') + "5;5H", 1, 1},
  };
  for (const Case& c : cases) {
    CellScreen s;
    s.Write(c.bytes);
    EXPECT_EQ(s.Row(), c.row) << c.bytes.size();
    EXPECT_EQ(s.Col(), c.col) << c.bytes.size();
  }
}

TEST(CellScreen, ErasuresLeaveTheStatusRowBelowTheTextRows) {
  for (const char* erase : {"\x1b[2J", "\x1b[J", "\x1b[0J", "\x1b[1J", "\x1b[K"}) {
    CellScreen s;
    s.SetTextRows(24);
    s.PutText(25, 1, "status");
    s.Write("\x1b[24;1H");
    s.Write("\x1b[B");  // clamps to the last row of the screen
    s.Write(erase);
    // The + 1 skips the Escape byte, so a failure prints a readable sequence.
    EXPECT_EQ(s.Text(25, 1, 6), "status") << erase + 1;
  }
}
