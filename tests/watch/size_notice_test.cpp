// What the watch tells the sysop of a terminal smaller than the node's
// screen, drawn over the node's screen in the cells the terminal shows.
#include "watch/size_notice.h"

#include <gtest/gtest.h>

namespace {
using std::chrono::microseconds;
using std::chrono::seconds;

constexpr std::string_view kNodeTop = "The node's first row";

CellScreen NodeScreen() {
  CellScreen node;
  node.PutText(1, 1, kNodeTop);
  node.PutText(25, 1, "Blade   status line");
  node.MoveTo(12, 34);
  return node;
}

std::string Row1(const SizeNotice& notice, microseconds now) {
  CellScreen shown;
  notice.Draw(NodeScreen(), shown, now);
  return shown.RowText(1);
}
}  // namespace

TEST(SizeNotice, SaysSoOverTheFirstRowWhileTheTerminalIsSmallerThanTheScreen) {
  struct Case {
    int rows, cols;
    std::string_view row1;  // how row 1 starts
  };
  constexpr Case kCases[] = {
      {25, 80, kNodeTop},
      {50, 200, kNodeTop},
      {0, 0, kNodeTop},  // a terminal that does not say
      {24, 80, "Too small (80 x 24): the node's screen needs 80 x 25 "},
      {25, 79, "Too small (79 x 25): the node's screen needs 80 x 25 "},
      {10, 40, "Too small (40 x 10): the node's screen needs 80 x 25 "},
  };
  for (const Case& c : kCases) {
    SizeNotice notice;
    notice.Resized(c.rows, c.cols, microseconds(0));
    EXPECT_EQ(Row1(notice, microseconds(0)).substr(0, c.row1.size()), c.row1)
        << c.cols << " x " << c.rows;
    EXPECT_EQ(notice.TimeToChange(microseconds(0)), std::nullopt);
  }
}

TEST(SizeNotice, LeavesTheRestOfTheNodesScreenAndItsCursorAsTheyAre) {
  SizeNotice notice;
  notice.Resized(20, 60, microseconds(0));
  CellScreen node = NodeScreen(), shown;
  notice.Draw(node, shown, microseconds(0));
  EXPECT_EQ(shown.At(1, 1).attr, 0x4f);
  EXPECT_EQ(shown.At(1, 80).attr, 0x4f);  // the whole row stands out
  for (int row = 2; row <= CellScreen::kRows; ++row)
    EXPECT_EQ(shown.RowText(row), node.RowText(row)) << row;
  EXPECT_EQ(std::pair(shown.Row(), shown.Col()), std::pair(12, 34));
}

// Grown back, it says so for a few seconds; shrunk again, the warning
// returns and stays.
TEST(SizeNotice, SaysSoForAWhileOnceTheTerminalHasGrownBack) {
  SizeNotice notice;
  notice.Resized(20, 60, microseconds(0));
  notice.Resized(25, 80, seconds(10));
  constexpr std::string_view kBack = "The terminal is 80 x 25: the node's whole screen shows";
  EXPECT_EQ(Row1(notice, seconds(10)).substr(0, kBack.size()), kBack);
  EXPECT_EQ(notice.TimeToChange(seconds(11)), seconds(2));
  EXPECT_EQ(Row1(notice, seconds(12)).substr(0, kBack.size()), kBack);
  EXPECT_EQ(Row1(notice, seconds(13)).substr(0, kNodeTop.size()), kNodeTop);
  EXPECT_EQ(notice.TimeToChange(seconds(13)), std::nullopt);

  notice.Resized(30, 100, seconds(20));  // larger still: nothing to say
  EXPECT_EQ(Row1(notice, seconds(20)).substr(0, kNodeTop.size()), kNodeTop);

  notice.Resized(25, 80, seconds(30));
  notice.Resized(24, 80, seconds(31));
  EXPECT_EQ(Row1(notice, seconds(31)).substr(0, 9), "Too small");
  EXPECT_EQ(Row1(notice, seconds(99)).substr(0, 9), "Too small");
}
