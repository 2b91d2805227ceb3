#include "term/cell_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "term/ansi_splitter.h"

TEST(CellScreen, PositionsAndMovesTheCursor) {
  CellScreen s;
  s.Write("\x1b[5;10Hab\x1b[2Cc\x1b[0Cd\x1b[3De");
  EXPECT_EQ(s.Text(5, 10, 2), "ab");
  EXPECT_EQ(s.At(5, 16).ch, 'd') << "a forward move of 0 moves one column";
  EXPECT_EQ(s.At(5, 14).ch, 'e') << "written over the c";
}

TEST(CellScreen, SetsColoursAsAPcAttribute) {
  CellScreen s;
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
    EXPECT_EQ(s.Text(25, 1, 6), "status") << erase + 1;
  }
}

// The interpreter's controls, one case each: the bytes written on a fresh
// screen, where the cursor ends, and what stands at some cells.
TEST(CellScreen, InterpretsEachControlAsABbsTerminalDoes) {
  struct Shows {
    int row, col;
    std::string_view text;
    int attr = -1;  // -1: any colour
  };
  struct Case {
    const char* what;
    std::string bytes;
    int row, col;  // the cursor afterwards
    std::vector<Shows> shows;
  };
  const std::string line2 = "\x1b[2;1Habcdef\x1b[2;3H";  // the cursor on the c
  const std::string rows123 = "\x1b[1;1Hxxx\x1b[2;1Hxxx\x1b[3;1Hxxx\x1b[2;2H";
  const Case cases[] = {
      {"save and restore", "\x1b[7;9H\x1b[s\x1b[20;1Hz\x1b[uy", 7, 10, {{7, 9, "y"}, {20, 1, "z"}}},
      {"restore with nothing saved", "\x1b[7;9H\x1b[u", 7, 9, {}},
      {"erase line to its end", line2 + "\x1b[K", 2, 3, {{2, 1, "ab    "}}},
      {"erase line from its start", line2 + "\x1b[1K", 2, 3, {{2, 1, "   def"}}},
      {"erase the whole line", line2 + "\x1b[2K", 2, 3, {{2, 1, "      "}}},
      {"erase display to its end",
       rows123 + "\x1b[J",
       2,
       2,
       {{1, 1, "xxx"}, {2, 1, "x  "}, {3, 1, "   "}}},
      {"erase display from its start",
       rows123 + "\x1b[1J",
       2,
       2,
       {{1, 1, "   "}, {2, 1, "  x"}, {3, 1, "xxx"}}},
      {"erase the whole display and home",
       rows123 + "\x1b[2J",
       1,
       1,
       {{1, 1, "   "}, {2, 1, "   "}, {3, 1, "   "}}},
      {"SGR 22 ends bold, 25 ends blinking",
       "\x1b[1;5;31mA\x1b[22mB\x1b[25mC",
       1,
       4,
       {{1, 1, "A", 0x8C}, {1, 2, "B", 0x84}, {1, 3, "C", 0x04}}},
      {"an erasure blanks in the colours in force", "\x1b[44m\x1b[2J", 1, 1, {{9, 9, " ", 0x17}}},
      {"up at the top row stays there", "\x1b[1;5H\x1b[3Aq", 1, 6, {{1, 5, "q"}}},
      {"down at the bottom row stays there", "\x1b[25;5H\x1b[B", 25, 5, {}},
      {"forward at column 80 stays there", "\x1b[4;80H\x1b[C", 4, 80, {}},
      {"back at column 1 stays there", "\x1b[4;1H\x1b[D\b", 4, 1, {}},
      {"a glyph in column 80 wraps at once", "\x1b[3;79Hab", 4, 1, {{3, 79, "ab"}}},
      {"a glyph in the last cell scrolls the screen",
       "\x1b[1;1Htop\x1b[25;80HZ",
       25,
       1,
       {{1, 1, "   "}, {24, 80, "Z"}, {25, 80, " "}}},
      {"line feed on the last row scrolls",
       "\x1b[2;1Hsecond\x1b[25;1H\n",
       25,
       1,
       {{1, 1, "second"}}},
      {"form feed clears and homes", "\x1b[9;9Hq\f", 1, 1, {{9, 9, " "}}},
      {"CSI f moves as H does", "\x1b[6;7fm", 6, 8, {{6, 7, "m"}}},
      {"a missing row or column is 1", "\x1b[;9Ha\x1b[5;Hb", 5, 2, {{1, 9, "a"}, {5, 1, "b"}}},
      {"controls it does not know change nothing",
       "\x1b[3;3H\x1b[6n\x1b[?25l\x1b[=7hk",
       3,
       4,
       {{3, 3, "k"}}},
  };
  for (const Case& c : cases) {
    CellScreen s;
    s.Write(c.bytes);
    EXPECT_EQ(s.Row(), c.row) << c.what;
    EXPECT_EQ(s.Col(), c.col) << c.what;
    for (const Shows& at : c.shows) {
      EXPECT_EQ(s.Text(at.row, at.col, static_cast<int>(at.text.size())), at.text) << c.what;
      if (at.attr >= 0) {
        EXPECT_EQ(s.At(at.row, at.col).attr, at.attr) << c.what;
      }
    }
  }
}

// The door keeps its status row by watching the cursor (it scrolls its
// window when the cursor reaches that row), so the screen must move it
// there: by a wrap from column 80 of the last text row, or by address.
TEST(CellScreen, TheCursorReachesTheStatusRowBelowTheTextRows) {
  CellScreen s;
  s.SetTextRows(24);
  s.Write("\x1b[25;1Hstatus");
  EXPECT_EQ(s.Text(25, 1, 6), "status");
  s.Write("\x1b[24;80HW");
  EXPECT_EQ(s.At(24, 80).ch, 'W');
  EXPECT_EQ(s.Row(), 25) << "the wrap moves onto the status row";
  EXPECT_EQ(s.Col(), 1);
}

// The pieces a splitter reads, applied in turn, leave every cell, the cursor
// and the colours as writing the same bytes one at a time does: across
// wraps, scrolls, colour changes inside a row, sequences that swallow what
// follows them, and sequences cut between texts or longer than a parser
// keeps.
TEST(CellScreen, AppliesSplitPiecesAsByteByByteWritingDoes) {
  struct Case {
    int row, col;
    std::string bytes;
  } cases[] = {
      {1, 1, std::string(250, 'a') + "b"},
      {3, 79, "xyz\x1b[31mred\x1b[44m" + std::string(90, 'q')},
      {25, 70, std::string(30, 'w') + "\r\nnext"},
      {10, 5, "ab\x1b[3cd\x1b" + std::string("Xef\x7f\x80\xff") + "\bg\x03\x01h"},
      {12, 1, "\x1b[s" + std::string(80, 'm') + "\x1b[u" + std::string(3, 'n')},
      {5, 5, "\x1b[" + std::string(60, '3') + ";1mlong\x1b[" + std::string(40, ';') + "\bcut"},
  };
  for (const Case& c : cases) {
    for (size_t textLength : {c.bytes.size(), size_t{1}, size_t{7}}) {
      CellScreen pieces, bytes;
      pieces.MoveTo(c.row, c.col);
      bytes.MoveTo(c.row, c.col);
      AnsiSplitter splitter;
      for (size_t at = 0; at < c.bytes.size(); at += textLength)
        splitter.Split(std::string_view(c.bytes).substr(at, textLength),
                       [&](const AnsiPiece& piece) { pieces.Apply(piece); });
      for (unsigned char b : c.bytes) bytes.Write(b);
      EXPECT_TRUE(pieces.SameCells(bytes)) << c.bytes << " in texts of " << textLength;
      EXPECT_EQ(std::pair(pieces.Row(), pieces.Col()), std::pair(bytes.Row(), bytes.Col()))
          << c.bytes;
      EXPECT_EQ(pieces.Attr(), bytes.Attr()) << c.bytes;
    }
  }
}

// Each piece carries its bytes as written, so that together they are the
// output again, however it was cut into texts; what a sequence holds back
// stays bounded however long it runs.
TEST(AnsiSplitter, PiecesHoldEveryByteAndHoldBackLittle) {
  const std::string output = "ab\x1b[1;31mc\r\n\x1b[" + std::string(100, '9') + "m\x1b" + "Xd\x7f";
  for (size_t textLength : {output.size(), size_t{1}, size_t{5}}) {
    AnsiSplitter splitter;
    std::string joined;
    size_t largest = 0;
    for (size_t at = 0; at < output.size(); at += textLength)
      splitter.Split(std::string_view(output).substr(at, textLength), [&](const AnsiPiece& piece) {
        joined += piece.raw;
        if (piece.kind != AnsiPiece::Kind::kGlyphs) largest = std::max(largest, piece.raw.size());
      });
    EXPECT_EQ(joined, output) << "in texts of " << textLength;
    EXPECT_LE(largest, AnsiSplitter::kLongestHeld + 1);
  }
}
