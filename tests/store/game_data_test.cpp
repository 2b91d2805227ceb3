/*
 * Checks how player records are read from the text of a game file, looked up, changed and written
 * back. Text becomes a GameData, whose records can be found, replaced or appended, and comes out
 * again through Text() or, as a run of views, through Pieces(). Lines that cannot be read stay in
 * the text and are reported separately. GameDataSave does one replacement straight from the text,
 * and the last tests hold it to the result of the table. Its pieces point into the text it was
 * given, so that text must outlive the save.
 */
#include "store/game_data.h"

#include <gtest/gtest.h>

#include "store/print_record.h"
#include "store/ranking.h"

namespace {

// The fields not named here are written as 0. After the name, gold is the third number, health and
// maxHealth the fourth and fifth, totalKills the seventh and weapon the eighth.
const PlayerRecord kDusty{.name = "Dusty Rider", .gold = 100, .health = 20, .maxHealth = 20};

TEST(GameData, NewPlayerLineIsByteExact) {
  EXPECT_EQ(RecordLine(kDusty), "\"Dusty Rider\",0,0,100,20,20,0,0,0\r\n");
  PlayerRecord negative = kDusty;
  // The two ends of the 16-bit range, which must be written in full with the sign kept.
  negative.gold = -32768;
  negative.totalKills = 32767;
  EXPECT_EQ(RecordLine(negative), "\"Dusty Rider\",0,0,-32768,20,20,0,32767,0\r\n");
  EXPECT_EQ(UserLine("Dusty Rider"), "\"Dusty Rider\"\r\n");
}

// The name is written in quotes, so the comma inside it does not split the item and the line still
// counts nine.
TEST(GameData, RoundTripKeepsNamesWithCommas) {
  PlayerRecord comma{.name = "Rider, Dusty", .armour = 2, .gold = 7, .weapon = 3};
  GameData data = GameData(RecordLine(kDusty) + RecordLine(comma));
  ASSERT_EQ(data.Records().size(), 2u);
  EXPECT_EQ(data.Records()[0], kDusty);
  EXPECT_EQ(data.Records()[1], comma);
  EXPECT_EQ(data.Text(), RecordLine(kDusty) + RecordLine(comma));
}

// Quotes are dropped and blanks outside them trimmed, while commas and blanks inside an item stay.
// A lone comma separates two empty items, and a pair of quotes is one empty item, not none.
TEST(GameData, ReadsItemsAsDescribed) {
  struct Case {
    const char* line;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {"\"A, B\",1,2", {"A, B", "1", "2"}},
      {"  \"A\"  ,  1 ,2", {"A", "1", "2"}},
      {"Plain Name,3", {"Plain Name", "3"}},
      {",", {"", ""}},
      {"\"\"", {""}},
  };
  for (const auto& c : cases) {
    auto items = SplitItems(c.line);
    ASSERT_TRUE(items) << c.line;
    EXPECT_EQ(*items, c.items) << c.line;
  }
  // An unclosed quote, or anything but blanks between a closing quote and the comma, yields no
  // items at all rather than the part that could be read.
  EXPECT_FALSE(SplitItems("\"open,1,2"));
  EXPECT_FALSE(SplitItems("\"A\"x,1"));
}

TEST(GameData, AcceptsLooseButValidRecords) {
  // Blanks around items, LF-only line ends and a missing last line end.
  GameData data = GameData("  \"A\" , 1, -2,3,4,5,6,7,8\n\"B\",0,0,0,0,0,0,0,9");
  auto records = data.Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], (PlayerRecord{"A", 1, -2, 3, 4, 5, 6, 7, 8}));
  // The ninth item of a line that has no line end, so the last number must be complete at the end
  // of the text.
  EXPECT_EQ(records[1].weapon, 9);
}

// Each broken line is kept, and named with its number and the name it
// begins with (what a login and --check tell the sysop).
TEST(GameData, BrokenLinesAreKeptButNotRead) {
  // The name is what can be read from the start of the line even when the rest is wrong: "Odd" is
  // still found before the stray x, but a quote that never closes gives an empty name.
  const struct {
    std::string line;
    std::string_view name;
  } broken[] = {
      {"\"Short\",1,2,3", "Short"},            // fewer than nine items
      {"\"Long\",1,2,3,4,5,6,7,8,9", "Long"},  // more than nine
      {"\"Word\",1,2,x,4,5,6,7,8", "Word"},    // not a number
      {"\"Frac\",1,2,3.5,4,5,6,7,8", "Frac"},  // not a whole number
      {"\"\",1,2,3,4,5,6,7,8", ""},            // no name
      {"\"Open,1,2,3,4,5,6,7,8", ""},          // quote never closed
      {"\"Empty\",1,2,,4,5,6,7,8", "Empty"},   // empty number
      {" \"Odd\" x,1,2,3,4,5,6,7,8", "Odd"},   // more after the quoted name
  };
  for (const auto& [line, name] : broken) {
    // The good line is number 1, the blank one 2 and the broken one 3. Text() drops the blank
    // line, so the reported number belongs to the text as read, not as written back.
    const std::string text = RecordLine(kDusty) + "\r\n" + line + "\r\n" + RecordLine(kDusty);
    GameData data = GameData(text);
    EXPECT_EQ(data.Records().size(), 2u) << line;
    EXPECT_EQ(data.Text(), RecordLine(kDusty) + line + "\r\n" + RecordLine(kDusty)) << line;
    auto unreadable = UnreadableRecords(text);
    ASSERT_EQ(unreadable.size(), 1u) << line;
    EXPECT_EQ(unreadable[0].number, 3u) << "the blank line counts: " << line;
    EXPECT_EQ(unreadable[0].text, line);
    EXPECT_EQ(unreadable[0].name, name) << line;
  }
  // A line of nothing but blanks is skipped, not reported as broken.
  EXPECT_TRUE(UnreadableRecords(RecordLine(kDusty) + "  \r\n").empty());
  auto users = UnreadableUsers("\"Ann\"\r\n\"Bob\r\nCy\r\n");
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0].number, 2u);
  EXPECT_EQ(users[0].text, "\"Bob");
}

TEST(GameData, EveryLineEndReads) {
  const std::string lines[] = {"\"A\",1,1,1,1,1,1,1,1", "\"B\",2,2,2,2,2,2,2,2",
                               "\"C\",3,3,3,3,3,3,3,3"};
  for (const char* end : {"\r", "\n", "\r\n"}) {
    // The doubled end leaves a blank line between B and C, which must vanish for each kind of line
    // end. CR LF has to count as one end, not two.
    GameData data(lines[0] + end + lines[1] + end + end + lines[2] + end);
    // For a one-character end, end[1] is the string's closing zero, so a bare CR prints as 130 and
    // CR LF as 1310.
    ASSERT_EQ(data.Records().size(), 3u) << "line end " << int(end[0]) << int(end[1]);
    EXPECT_EQ(data.Records()[2], (PlayerRecord{"C", 3, 3, 3, 3, 3, 3, 3, 3}));
    EXPECT_EQ(data.Text(), lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n");
  }
  GameData mixed("\"A\",1,1,1,1,1,1,1,1\r\"B\",2,2,2,2,2,2,2,2\n\"C\",3,3,3,3,3,3,3,3\r\n");
  EXPECT_EQ(mixed.Records().size(), 3u);
  EXPECT_EQ(ParseUserList("\"Ann\"\r\"Bob\"\r\"Cy\""),
            (std::vector<std::string>{"Ann", "Bob", "Cy"}));
}

// A number outside the range becomes its nearest end instead of breaking the line: 99999 is read
// as 32767 and -40000 as -32768. The 30-digit number is too large even for 64 bits, so the limit
// must also hold where a plain conversion would overflow.
TEST(GameData, ValuesBeyondSixteenBitsAreHeldToTheRange) {
  GameData data(
      "\"Alpha\",0,1,500,20,99999,3,13,2\r\n"
      "\"Beta\",-40000,+7,0,0,0,0,123456789012345678901234567890,-32768\r\n");
  auto records = data.Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], (PlayerRecord{"Alpha", 0, 1, 500, 20, 32767, 3, 13, 2}));
  EXPECT_EQ(records[1], (PlayerRecord{"Beta", -32768, 7, 0, 0, 0, 0, 32767, -32768}));
}

// Names match without regard to letter case or to blanks at either end, but blanks inside count,
// so one space and two make different names.
TEST(GameData, OneRuleFindsAPlayerAndTheSaveKeepsTheStoredSpelling) {
  EXPECT_TRUE(SameName("DUSTY RIDER", "Dusty Rider"));
  EXPECT_TRUE(SameName("Dusty ", "Dusty"));
  EXPECT_TRUE(SameName("  dusty", "Dusty  "));
  EXPECT_FALSE(SameName("Dusty Rider", "Dusty  Rider"));
  EXPECT_FALSE(SameName("Dusty", "Dusty R"));
  EXPECT_FALSE(SameName("", "Dusty"));

  // Two lines match the player, and the first is spelled differently. Replace must change that one
  // alone, take all its numbers from the new record, keep the stored name with its blanks, and
  // leave the garbage, Bob's loose spacing and the second match as they are.
  const std::string text =
      "garbage line\r\n\"Bob\" , 2,2,2,2,2,2,2,2\r\n"
      "\" DUSTY RIDER \",1,1,1,1,1,1,1,1\r\n" +
      RecordLine(kDusty);
  GameData data = GameData(text);
  ASSERT_NE(data.Find("Dusty Rider"), nullptr);
  EXPECT_EQ(data.Find("Dusty Rider")->name, " DUSTY RIDER ") << "the first in file order";
  EXPECT_EQ(data.Find("Nobody"), nullptr);
  PlayerRecord played = kDusty;
  played.gold = 555;
  played.totalKills = 12;
  EXPECT_TRUE(data.Replace(played));
  EXPECT_EQ(data.Text(),
            "garbage line\r\n\"Bob\" , 2,2,2,2,2,2,2,2\r\n"
            "\" DUSTY RIDER \",0,0,555,20,20,0,12,0\r\n" +
                RecordLine(kDusty));
  EXPECT_FALSE(data.Replace(PlayerRecord{.name = "Nobody"}));
}

TEST(GameData, AppendAddsAWellFormedLine) {
  // The stored line has no line end. It must gain one, or the appended record would run on into
  // it.
  GameData data = GameData("\"A\",0,0,0,0,0,0,0,0");
  data.Append(kDusty);
  EXPECT_EQ(data.Text(), "\"A\",0,0,0,0,0,0,0,0\r\n" + RecordLine(kDusty));
}

// The blank line and the unclosed name are left out without disturbing the order of the others,
// and a name without quotes is accepted.
TEST(GameData, UserListNamesInOrder) {
  EXPECT_EQ(ParseUserList("\"Dusty Rider\"\r\n\"Rider, Dusty\"\r\n\r\nBob\n\"open\r\n"),
            (std::vector<std::string>{"Dusty Rider", "Rider, Dusty", "Bob"}));
  EXPECT_TRUE(ParseUserList("").empty());
}

// A rewrite hands on every line that already stands in the file as it
// will be written straight from the bytes read, and writes the rest anew.
TEST(GameData, PiecesAreTheTextWithStoredLinesHandedOn) {
  // Bob's odd spacing is deliberate: a readable line that ends in CR LF is handed on as it stands,
  // not put into the standard form.
  const std::string stored = RecordLine(kDusty) + "\"Bob\" , 2,2,2,2,2,2,2,2\r\n";
  GameData unchanged(stored);
  ASSERT_EQ(unchanged.Pieces().size(), 1u) << "one stretch of the bytes read";
  EXPECT_EQ(unchanged.Pieces()[0], stored);

  struct Case {
    std::string stored, written;
  } cases[] = {
      {"\"A\",1,1,1,1,1,1,1,1\n\"B\",2,2,2,2,2,2,2,2\r\n",
       "\"A\",1,1,1,1,1,1,1,1\r\n\"B\",2,2,2,2,2,2,2,2\r\n"},
      {"\"A\",1,1,1,1,1,1,1,1\r\n  \r\n\r\ngarbage", "\"A\",1,1,1,1,1,1,1,1\r\ngarbage\r\n"},
      {"", ""},
  };
  for (const Case& c : cases) {
    GameData data(c.stored);
    std::string joined;
    for (std::string_view piece : data.Pieces()) joined += piece;
    EXPECT_EQ(joined, c.written) << c.stored;
    EXPECT_EQ(data.Text(), c.written) << c.stored;
  }

  // Mixes the three sources of a rewrite: Dusty's line is written anew with gold 7, Bob's comes
  // from the bytes read, and the appended record follows at the end.
  GameData changed(stored);
  PlayerRecord played = kDusty;
  played.gold = 7;
  changed.Replace(played);
  changed.Append(kDusty);
  std::string joined;
  for (std::string_view piece : changed.Pieces()) joined += piece;
  EXPECT_EQ(joined, RecordLine(played) + "\"Bob\" , 2,2,2,2,2,2,2,2\r\n" + RecordLine(kDusty));
  EXPECT_TRUE(GameData().Pieces().empty());
}

// A save read in one pass writes what a save through the whole table of
// lines writes, finds the same record and ranks the same places, whatever
// the lines hold: mixed line ends, blank and broken lines, loose records,
// the player twice, in another letter case, or not at all.
TEST(GameDataSave, WritesAndRanksWhatTheTableOfLinesDoes) {
  const std::string plain = RecordLine({.name = "Ann", .gold = 5, .totalKills = 9}) +
                            RecordLine({.name = "Bob", .gold = 50, .totalKills = 1});
  const std::string cases[] = {
      "",
      plain,
      plain + RecordLine(kDusty),
      RecordLine(kDusty) + plain,
      plain + "\"dusty rider\",1,2,3,4,5,6,7,8\r\n" + RecordLine(kDusty),
      plain + "  \"Dusty Rider\" , 1, -2,3,4,5,6,7,8\n",
      plain + " Dusty Rider ,1,2,3,4,5,6,7,8",
      "\"Dusty Rider\",1,1,1,1,1,1,1,1\r\"B\",2,2,2,2,2,2,2,2\n\"C\",3,3,3,3,3,3,3,3\r\n",
      plain + "\r\n   \r\n\n\r" + RecordLine(kDusty) + "garbage\r\n\"Broken\",1,2,oops\r\n",
      "\"Dusty Rider\",1,1,1,1,1,1,1,1\r\r\n\"Dusty Rider\",0,0,0,0,0,0,0,99999\r\n",
      "\"Dusty Rider\",1,1,1,1,1,1,1,1",
      "\"Dusty Rider\",1,1,1,1,1,1,1,1\r",
      "\"Dusty Rider\",1,1,1,1,1,1,1,1,9\r\n\"Dusty\nRider\",1,1,1,1,1,1,1,1\r\n" + plain,
      "\"\",1,1,1,1,1,1,1,1\r\n\"Dusty Rider\",1,1,1,1,1,1,1,123456\r\n",
      plain + "\"Dusty Rider\",-32768,0,0,0,0,0,0,-0\r\n" + plain,
      "\"[a]Ann\",1,1,1,1,1,1,1,1\r\n\"[A]Bob\",2,2,2,2,2,2,2,2\r\n" + RecordLine(kDusty),
      "\"[a]Ann\",1,1,1,1,1,1,1,1\r\n\"[a]Bob\",2,2,2,2,2,2,2,2\r\n \" [b]Cy\" "
      ",3,3,3,3,3,3,3,3\r\n",
      "\"[a]Ann\",1,1,1,1,1,1,1,1\r\n\"[a]Bob\",2,2,2,2,2,2,2,2\r\n\"[a]Dusty "
      "Rider\",3,3,3,3,3,3,3,3\r\n",
      "\"[bad tag]Ann\",1,1,1,1,1,1,1,1\r\n\"Bob\",2,32767,2,2,2,2,2,2\r\n",
  };
  PlayerRecord played = kDusty;
  // When the player is found, his gold of 4321 falls between the roster's 0 and 9000, and his 77
  // kills exceed Ann's 9, so both lists depend on the new values and not on the stored ones.
  played.gold = 4321;
  played.totalKills = 77;
  // Each case alone, and before a roster long enough that its lines are
  // read a window at a time.
  std::string roster;
  // Gold runs 0, 9000, 18000, 27000. A fifth line would need 36000, which does not fit in 16 bits.
  for (int i = 0; i < 4; ++i)
    roster += RecordLine({.name = "Roster " + std::to_string(i), .gold = int16_t(i * 9000)});
  for (const std::string& text : [&] {
         std::vector<std::string> texts;
         // A case without a final line end runs on into the first roster line when joined, which
         // makes one overlong line that both ways of saving must treat alike.
         for (const std::string& text : cases) texts.insert(texts.end(), {text, text + roster});
         return texts;
       }()) {
    // The table is changed first, since its text and ranking are the yardstick for the save, which
    // takes the record in its constructor. The vector from the lambda lives until the loop ends,
    // so the save's views into the text stay valid.
    GameData table(text);
    const bool found = table.Replace(played);
    const GameDataSave save(text, played);
    EXPECT_EQ(save.Found(), found) << text;
    std::string written;
    for (std::string_view piece : save.Pieces()) written += piece;
    EXPECT_EQ(written, table.Text()) << text;
    const TopLists ranked = RankPlayers(table), scanned = RankPlayers(save);
    // Pointers to members let one loop compare both lists place by place, name and value.
    for (auto list : {&TopLists::gold, &TopLists::kills})
      for (size_t i = 0; i < (ranked.*list).size(); ++i) {
        EXPECT_EQ((scanned.*list)[i].name, (ranked.*list)[i].name) << text;
        EXPECT_EQ((scanned.*list)[i].value, (ranked.*list)[i].value) << text;
      }
  }
}

// The lines that stand as they will be written go out as stretches of the
// bytes read, not copied: three pieces for one changed line in a roster.
TEST(GameDataSave, HandsOnTheBytesReadAroundTheChangedLine) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += RecordLine({.name = "P" + std::to_string(i)});
  // Gold 1 makes the line differ from the stored one, which has 0. The pieces are then P0 to P49,
  // the new line, and P51 to P99.
  const GameDataSave save(text, {.name = "P50", .gold = 1});
  ASSERT_EQ(save.Pieces().size(), 3u);
  // Comparing addresses, not contents, proves that the first piece starts in the text itself; the
  // last check does the same for the end of the third.
  EXPECT_EQ(save.Pieces()[0].data(), text.data());
  EXPECT_EQ(save.Pieces()[1], RecordLine({.name = "P50", .gold = 1}));
  EXPECT_EQ(save.Pieces()[2].data() + save.Pieces()[2].size(), text.data() + text.size());
}

}  // namespace
