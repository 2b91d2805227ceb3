/*
 * Checks the text and number helpers on ordinary input and at the edges: text with no number in
 * front reads as 0, and a result too large for its type has a fixed outcome. ParseNumber,
 * ParseTypedNumber and ProperName run through tables, the rest through single calls.
 */
#include "base/text.h"

#include <gtest/gtest.h>

// Reading stops at the first character that cannot belong to the number. &H in either case starts
// hex, so &H1F is 16 + 15 = 31. Too many digits wrap: 4294967297 is 2^32 + 1 and gives 1.
TEST(ParseNumber, ReadsTheLeadingInteger) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"", 0},    {" 45", 45},  {"2400 BAUD", 2400}, {"COM1", 0},
      {"-3", -3}, {"&H1F", 31}, {"&h1f", 31},        {"-", 0},
      {"&", 0},   {"&H", 0},    {"  007x", 7},       {"12-3", 12},
      {"   ", 0}, {"-x", 0},    {"4294967297", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(ProperName, CapitalisesEachPartOfAName) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"o'brien-smith jr.", "O'Brien-Smith Jr."},
      {"JOHN DOE", "John Doe"},
      {"", ""},
      {"mary.ann", "Mary.Ann"},
      {"\x84ke", "\x84ke"},  // only ASCII letters change
  };
  for (Case& c : cases) {
    // ProperName rewrites its argument as well as returning it, so it gets a copy and the table
    // keeps its input.
    std::string arg = c.in;
    EXPECT_EQ(ProperName(arg), c.out);
    EXPECT_EQ(arg, c.out) << "the argument changes too";
  }
}

TEST(ParseTypedNumber, ReadsADecimalRealAtTheStart) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {{"12", 12},  {"1x", 1},      {"x1", 0}, {"", 0},     {" -25", -25},
               {".5", 0.5}, {"1.5.5", 1.5}, {"+7", 7}, {"  3 4", 3}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(ParseTypedNumber(c.text), c.value) << c.text;
}

TEST(RoundHalfEven, TakesExactHalvesToTheEvenNeighbour) {
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  EXPECT_EQ(RoundHalfEven(3.5), 4);
  EXPECT_EQ(RoundHalfEven(-0.5), 0);
  EXPECT_EQ(RoundHalfEven(2.6), 3);
  // The bound sits a little below the 64-bit maximum, so the test does not fix the exact value
  // held.
  EXPECT_GT(RoundHalfEven(1e30), 9'000'000'000'000'000'000L) << "huge values hold, not overflow";
  EXPECT_LT(RoundHalfEven(-1e30), -9'000'000'000'000'000'000L);
}

TEST(SaturatingAdd, HoldsGameNumbersWithin16Bits) {
  EXPECT_EQ(SaturatingAdd(32000, 1000), 32767);
  EXPECT_EQ(SaturatingAdd(-32000, -1000), -32768);
  EXPECT_EQ(SaturatingAdd(10, -3), 7);
}
