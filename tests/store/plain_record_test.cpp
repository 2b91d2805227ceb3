#include "store/plain_record.h"

#include <gtest/gtest.h>

#include <string>

#include "store/game_data.h"
#include "store/print_record.h"

namespace {

// Enough records after a line that the line is read through the window.
std::string Tail() {
  std::string tail;
  for (int i = 0; i < 3; ++i) tail += RecordLine({.name = "Tail " + std::to_string(i)});
  return tail;
}

// Each number text in each of the eight places: a line the window takes
// reads as the general reading of a line (a blank before the name) reads
// it, and every line of the game's shape is taken by the window.
TEST(ReadPlainRanked, TakesTheGameShapeAndReadsItAsAnyLineIs) {
  const struct {
    const char* number;
    bool gameShape;
  } numbers[] = {
      {"0", true},      {"-0", true},      {"00000", true},   {"7", true},      {"32767", true},
      {"-32768", true}, {"12345", true},   {"-9999", true},   {"32768", false}, {"-32769", false},
      {"99999", false}, {"123456", false}, {"000000", false}, {"+1", false},    {"", false},
      {"-", false},     {"--1", false},    {"1-2", false},    {" 1", false},    {"1 ", false},
      {"x", false},     {"4\"", false},
  };
  const std::string tail = Tail();
  for (const auto& [number, gameShape] : numbers)
    for (int place = 0; place < 8; ++place) {
      std::string line = "\"Dusty Rider\"";
      for (int i = 0; i < 8; ++i) line += "," + std::string(i == place ? number : "3");
      const std::string text = line + "\r\n" + tail;
      RankedView read;
      const char* next = ReadPlainRanked(text.data(), text.data() + text.size(), read);
      EXPECT_EQ(next != nullptr, gameShape) << line;
      const GameData general(" " + text), direct(text);
      ASSERT_EQ(direct.Lines().size(), general.Lines().size()) << line;
      ASSERT_EQ(direct.Lines()[0].record.has_value(), general.Lines()[0].record.has_value());
      if (general.Lines()[0].record) {
        EXPECT_EQ(direct.Lines()[0].record->Record(), general.Lines()[0].record->Record()) << line;
      }
      if (!next) continue;
      ASSERT_TRUE(general.Lines()[0].record) << line;
      const StoredRecord& record = *general.Lines()[0].record;
      EXPECT_EQ(read.name, record.name) << line;
      EXPECT_EQ(read.gold, record.gold) << line;
      EXPECT_EQ(read.totalKills, record.totalKills) << line;
      EXPECT_EQ(next, text.data() + line.size() + 2) << line;
    }
}

// Lines the window leaves to the general reading: not of the game's shape,
// or too long for it, or too near the end of the bytes.
TEST(ReadPlainRanked, LeavesWhatItCannotTakeWhole) {
  const std::string tail = Tail();
  const std::string lines[] = {
      " \"Ann\",1,2,3,4,5,6,7,8\r\n",   // a blank first
      "\"\",1,2,3,4,5,6,7,8\r\n",       // no name
      "\"Ann\",1,2,3,4,5,6,7\r\n",      // seven numbers
      "\"Ann\",1,2,3,4,5,6,7,8,9\r\n",  // nine
      "\"Ann\",1,2,3,4,5,6,7,8\n",      // LF alone
      "\"Ann\",1,2,3,4,5,6,7,8\r\r\n",  // CR alone
      "\"Ann\",1,2,3,4,5,6,7,8 \r\n",   // a blank at the end
      "\"Ann\" ,1,2,3,4,5,6,7,8\r\n",   // a blank after the name
      "\"Ann\"9,1,2,3,4,5,6,7,8\r\n",   // a digit after the name
      "\"An\rn\",1,2,3,4,5,6,7,8\r\n",  // a line end in the name
      "\"Ann\",1,2,3,4,5,6,7,8",        // no line end before the tail
      "\"A name far longer than the window\",1,2,3,4,5,6,7,8\r\n",
      "\"Ann\",-1111,-2222,-3333,-4444,-5555,-6666,-7777,-8888\r\n",
  };
  for (const std::string& line : lines) {
    const std::string text = line + tail;
    RankedView read;
    EXPECT_EQ(ReadPlainRanked(text.data(), text.data() + text.size(), read), nullptr) << line;
  }
  const std::string near = RecordLine({.name = "Ann"}) + RecordLine({.name = "Bob"});
  RankedView read;
  EXPECT_EQ(ReadPlainRanked(near.data(), near.data() + near.size(), read), nullptr)
      << "fewer than 72 bytes left";
}

}  // namespace
