// The caller's encoder: what it sends for the door's output, and that the
// caller's screen drawn from it is the one the door's own bytes would draw.
#include "term/caller_encoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "poker/poker_table.h"
#include "poker/scripted_shuffle.h"
#include "support/caller_screen.h"
#include "support/rig.h"
#include "term/key_decoder.h"

namespace {

// A known screen to start from: colours reset, cleared, cursor home.
constexpr std::string_view kFreshScreen = "\x1b[0m\x1b[2J\x1b[H";

struct EncodingCase {
  const char* what;
  std::string output;   // the door's output, handed over at once
  std::string encoded;  // what the caller is sent for it
};

TEST(CallerEncoder, SendsOnlyWhatChangesTheCallersScreen) {
  const EncodingCase cases[] = {
      {"a move to where the cursor stands", "ab\x1b[1;3Hc", "abc"},
      {"a colour already in force", "\x1b[33mx\x1b[33my", "\x1b[33mxy"},
      {"blanks over blanks", "\x1b[5;1H   x", "\x1b[5;4Hx"},
      {"a row drawn twice", "\x1b[2;1Hhello\x1b[2;1Hhello", "\r\nhello"},
      {"an unchanged cell stepped over by sending it again", "ab\x1b[1;1Hxb", "ab\rxb"},
      {"nothing that changes anything", "\x1b[1;1H\x1b[0m\x1b[37m", ""},
      {"a bell where it rang", "a\x1b[5;5H\ab", "a\a\x1b[5;5Hb"},
      {"colours combined into one code", "\x1b[0m\x1b[1m\x1b[44m\x1b[33mx", "\x1b[1;33;44mx"},
      {"bold turned off by a reset", "\x1b[1;31mx\x1b[0m\x1b[32my", "\x1b[1;31mx\x1b[0;32my"},
      {"a line down by its line break", "ab\r\ncd", "ab\r\ncd"},
      {"the way back by backspaces", "abcd\x1b[1;3HX", "abcd\b\bX"},
      {"an edit of a typed field", "\x1b[44m   \x1b[3D7\b \b", "\x1b[44m   \r7\b \b"},
      {"a form feed passes on", "a\fb", "a\fb"},
      {"a write into column 80 passes on, then the line break", "\x1b[3;80HZ\r\nq",
       "\x1b[3;80HZ\r\nq"},
      {"a line feed from row 24 passes on", "\x1b[24;1Hx\r\ny", "\x1b[24Hx\b\ny"},
      {"a move onto row 25 passes on", "\x1b[25;1Hx", "\x1b[25;1Hx"},
      {"a colour code it does not model passes on, and the colours are forgotten",
       "x\x1b[7m\x1b[1;1Hx", "x\x1b[7m\bx"},
      {"a sequence of another kind", "x\x1b[?25l\x1b[1;1Hx", "x\x1b[?25l\x1b[Hx"},
      {"a control that is no glyph", "x\x01\x1b[1;1Hx", "x\x01\x1b[Hx"},
      // A BBS may drop or widen a glyph drawn from a control byte.
      {"what follows a card suit on its row is placed absolutely",
       "\x1b[2;1HA\x03"
       "B",
       "\r\nA\x03\x1b[2;3HB"},
      {"so is what follows it on another row", "\x1b[2;1HA\x03\r\nB", "\r\nA\x03\x1b[3HB"},
      {"a suit with nothing after it leaves the cursor be", "\x1b[2;1HA\x06", "\r\nA\x06"},
  };
  for (const EncodingCase& c : cases) {
    EncodedCaller caller;
    ASSERT_EQ(caller.HandOver(kFreshScreen), "");
    size_t before = caller.bytes.size();
    EXPECT_EQ(caller.HandOver(c.output), "") << c.what;
    EXPECT_EQ(caller.bytes.substr(before), c.encoded) << c.what;
  }
}

// A clear is a change like any other: the caller is sent the least that
// turns what it shows into the screen drawn after the clear.
TEST(CallerEncoder, AClearSendsOnlyWhatTheNewScreenChanges) {
  const std::string kClear = "\x1b[2J\x1b[H";
  const std::string kMenu = "\x1b[2;1H(F)ight\x1b[3;1H(Q)uit to BBS\x1b[5;1HYour choice: ";
  const std::string kLongRow = "\x1b[2;1H" + std::string(60, 'x');
  struct Case {
    const char* what;
    std::string before, after;  // the screen shown, then the output
    std::string encoded;        // what the caller is sent for `after`
  } cases[] = {
      {"the same screen again: only the bell", kMenu, "\a" + kClear + kMenu, "\a"},
      {"one line changed", kMenu,
       kClear + "\x1b[2;1H(D)octor\x1b[3;1H(Q)uit to BBS\x1b[5;1HYour choice: ",
       "\x1b[2;2HD)octor\x1b[5;14H"},
      {"a line's end erased rather than blanked", kLongRow, kClear + "\x1b[2;1Hxx", "\rxx\x1b[K"},
      {"two clears are one", kMenu, kClear + "\x1b[36m" + kClear + "\x1b[37m" + kMenu, ""},
      {"the same text in new colours", kMenu, kClear + "\x1b[36m" + kMenu,
       "\x1b[36m\x1b[2H(F)ight\r\n(Q)uit to BBS\x1b[5HYour choice: "},
      {"a new screen of nothing but blanks is the clear", kMenu, kClear, "\x1b[2J\x1b[H"},
      {"a bell inside the new screen rings in its place", kMenu,
       kClear + "\x1b[2;1H(F)ight\a\x1b[3;1H(Q)uit to BBS\x1b[5;1HYour choice: ",
       "\x1b[3H\x1b[K\x1b[5H\x1b[K\a\x1b[3H(Q)uit to BBS\x1b[5HYour choice: "},
  };
  for (const Case& c : cases) {
    EncodedCaller caller;
    ASSERT_EQ(caller.HandOver(std::string(kFreshScreen) + c.before), "") << c.what;
    size_t before = caller.bytes.size();
    EXPECT_EQ(caller.HandOver(c.after), "") << c.what;
    EXPECT_EQ(caller.bytes.substr(before), c.encoded) << c.what;
  }
}

// The caller's rows below those the encoder follows are known blank only
// once a clear has been sent: until then a clear goes out however much of
// the screen is the same.
TEST(CallerEncoder, TheFirstClearIsAlwaysSent) {
  EncodedCaller caller;
  std::string screen = "\x1b[0m";
  for (int row = 1; row <= 24; ++row)
    screen += "\x1b[" + std::to_string(row) + ";1H" + std::string(79, 'a' + row % 26);
  ASSERT_EQ(caller.HandOver(screen), "");
  size_t before = caller.bytes.size();
  ASSERT_EQ(caller.HandOver("\x1b[2J\x1b[H" + screen), "");
  EXPECT_TRUE(caller.bytes.substr(before).starts_with("\x1b[2J"));
}

// Each step of the strike bar: a colour code and the block, and nothing
// waits for a later hand-over.
TEST(CallerEncoder, AStrikeBarStepIsItsColourAndItsBlock) {
  EncodedCaller caller;
  caller.HandOver(std::string(kFreshScreen) + "\x1b[1m\x1b[13;3H" + std::string(75, '\xb1'));
  for (int col = 3; col < 20; ++col) {
    size_t before = caller.bytes.size();
    std::string step =
        std::string(col % 2 ? "\x1b[36m" : "\x1b[34m") + "\x1b[13;" + std::to_string(col) + "H\xdb";
    ASSERT_EQ(caller.HandOver(step), "") << col;
    std::string sent = caller.bytes.substr(before);
    if (col > 3) {
      EXPECT_EQ(sent, step.substr(0, 5) + "\xdb") << col;
    }
  }
}

// A piece of a sequence at the end of one hand-over waits for the rest.
TEST(CallerEncoder, ASequenceSplitAcrossHandOversStaysWhole) {
  EncodedCaller caller;
  caller.HandOver(kFreshScreen);
  EXPECT_EQ(caller.HandOver("a\x1b[3"), "");
  EXPECT_EQ(caller.HandOver("3mb"), "");
  EXPECT_TRUE(caller.bytes.ends_with("a\x1b[33mb"));
}

// The door's own use of the encoder: on for an ANSI caller, off with exact
// output and for a caller without ANSI.
TEST(CallerEncoder, TheDoorEncodesForAnAnsiCallerUnlessAskedNotTo) {
  struct Case {
    const char* ansi;
    bool exact;
    bool encoded;
  } cases[] = {{"1", false, true}, {"1", true, false}, {"0", false, false}};
  for (const Case& c : cases) {
    Rig rig(true);
    rig.session.ansiText = c.ansi;
    rig.door->ExactOutput(c.exact);
    rig.Start();
    rig.door->DoorPrint("\x1b[0m");
    rig.door->FlushOutput();
    size_t before = rig.Caller().sent.size();
    rig.door->DoorLocate(5, 5);
    rig.door->DoorPrint("x");
    rig.door->DoorLocate(5, 6);
    rig.door->DoorPrint("y");
    rig.door->FlushOutput();
    std::string sent = rig.Caller().sent.substr(before);
    EXPECT_EQ(sent, c.encoded ? "\x1b[5;5Hxy" : "\x1b[5;5Hx\x1b[5;6Hy") << c.ansi << c.exact;
  }
}

// One step of a scripted whole call: a key from the caller, a key from the
// sysop, or the sysop's Alt key with a scan code.
struct Step {
  enum From { kCaller, kSysop, kSysopAlt } from;
  std::string keys;
  int scanCode = 0;
};
Step Caller(std::string keys) {
  return {Step::kCaller, std::move(keys)};
}

struct ScreenCase {
  const char* screen;
  std::vector<Step> steps;  // after the main menu first shows, one a second
  // Where the caller's screen shows that the case reached its screen.
  int row, col;
  std::string shows;
};

// The answers that bring a new player through the start-up screens (the
// warning, the instructions, the title) to the main menu.
const Step kStartUp[] = {Caller("y"), Caller("y"), Caller(" "), Caller(" ")};

// Plays a whole call with the door writing its output unchanged, then hands
// the same output to an encoder in the same pieces: after every hand-over
// the caller's screen drawn from the encoded bytes must be the one drawn
// from the door's own.
TEST(CallerEncoder, EveryScreenLooksTheSameEncoded) {
  const std::string kLeft = "\x1b[D", kRight = "\x1b[C";
  const ScreenCase cases[] = {
      {"warning", {}, 15, 1, "WARNING: Machine specific door."},
      {"instructions", {}, 8, 25, "Main Menu:"},
      {"title", {}, 10, 34, "SANDREAVERS"},
      {"main", {}, 21, 6, "(F)ight, (D)octor"},
      {"status", {}, 11, 25, "          Name: Blade"},
      {"battle with its bars",
       {Caller("f"), Caller(" "), Caller("\r"), Caller(" "), Caller(" "), Caller(" "), Caller(" "),
        Caller("\r"), Caller(" "), Caller(" "), Caller(" ")},
       11,
       77,
       "\xdb"},
      {"armour shop",
       {Caller("o"), Caller("a"), Caller("l"), Caller(" ")},
       18,
       20,
       "Buy which type of armor"},
      {"weapons shop",
       {Caller("o"), Caller("w"), Caller("n"), Caller(" ")},
       18,
       19,
       "Buy which type of weapon"},
      {"doctor", {Caller("d"), Caller("5"), Caller("\r"), Caller(" ")}, 12, 22, "Your current"},
      {"top ten", {Caller("o"), Caller("h"), Caller(" ")}, 8, 37, "TOP TEN"},
      {"saloon", {Caller("s"), Caller("i"), Caller(" "), Caller("q")}, 10, 4, "Hey! A video"},
      {"deal and hold moves",
       {Caller("s"), Caller("p"), Caller(" "), Caller("1"), Caller("0"), Caller("\r"), Caller("h"),
        Caller(kRight), Caller("6"), Caller("h"), Caller(kLeft), Caller("4"), Caller("h"),
        Caller("d"), Caller(" "), Caller("q")},
       18,
       37,
       "HOLD"},
      {"chat",
       {{Step::kSysopAlt, "", scan::kAltC},
        {Step::kSysop, "hello caller"},
        Caller("hi there\r"),
        {Step::kSysop, std::string(85, 'x') + "\b\b y"},
        {Step::kSysop, "\x1b"}},
       24,
       1,
       "hello caller"},
  };
  for (const ScreenCase& c : cases) {
    SCOPED_TRACE(c.screen);
    Rig rig(true);
    rig.session.userName = "Blade";
    rig.door->ExactOutput(true);
    rig.Start();
    std::vector<Step> steps(std::begin(kStartUp), std::end(kStartUp));
    steps.insert(steps.end(), c.steps.begin(), c.steps.end());
    steps.push_back(Caller("q"));
    steps.push_back(Caller("x"));
    for (size_t i = 0; i < steps.size(); ++i) {
      auto at = std::chrono::seconds(i + 1);
      const Step& s = steps[i];
      if (s.from == Step::kCaller) rig.Keys(s.keys, at);
      if (s.from == Step::kSysop) rig.console.Type(s.keys, at);
      if (s.from == Step::kSysopAlt) rig.console.AltKey(s.scanCode, at);
    }
    EXPECT_EQ(rig.PlayWholeCall(), 0);
    const FakeLink& link = rig.Caller();
    EncodedCaller caller;
    bool shown = false;
    size_t from = 0;
    for (size_t end : link.writeEnds) {
      std::string difference =
          caller.HandOver(std::string_view(link.sent).substr(from, end - from));
      ASSERT_EQ(difference, "") << "after byte " << end << " of " << link.sent.size();
      from = end;
      shown =
          shown || caller.described.Text(c.row, c.col, static_cast<int>(c.shows.size())) == c.shows;
    }
    EXPECT_TRUE(shown);
    EXPECT_LT(caller.bytes.size(), link.sent.size());
  }
}

// A BBS that translates the door's CP437 may drop the card suits (control
// bytes to a terminal that draws nothing for them) or widen them: every
// card value of the dealt hand stays in its column, and with the suits
// dropped every other cell stays as the door drew it. The game's own bytes
// place whatever follows a suit, so exact output needs nothing added.
TEST(CallerEncoder, ACardSuitTheBbsDropsOrWidensShiftsNothingAfterIt) {
  struct Filter {
    const char* what;
    std::string_view suitBecomes;
    bool exact;
  };
  const Filter filters[] = {{"dropped", "", false},
                            {"widened", "??", false},
                            {"dropped from the exact output", "", true},
                            {"widened in the exact output", "??", true}};
  for (const Filter& filter : filters) {
    SCOPED_TRACE(filter.what);
    Rig rig(true);
    rig.door->ExactOutput(filter.exact);
    rig.Start();
    rig.random.draws = DrawsForHand("2H 5C 10D JS KH", "3S 6C 8D 10H QS");
    rig.game->player.gold = 100;
    rig.Keys("P 10\r");
    rig.console.AltKey(scan::kAltX, 1s);  // at the hold phase
    EXPECT_NE(rig.Play(PokerSaloon), -1);
    CellScreen caller;
    for (char byte : Sent(rig)) {
      if (byte >= 3 && byte <= 6)
        caller.Write(filter.suitBecomes);
      else
        caller.Write(static_cast<uint8_t>(byte));
    }
    for (int col : {15, 25, 35, 45, 55}) {
      ASSERT_NE(rig.Text(15, col + 1, 1), " ") << "a value is drawn at " << col;
      EXPECT_EQ(caller.Text(15, col + 1, 2), rig.Text(15, col + 1, 2)) << col;
      EXPECT_EQ(caller.Text(20, col + 7, 2), rig.Text(20, col + 7, 2)) << col;
    }
    if (!filter.suitBecomes.empty()) continue;
    for (int row = 1; row <= 24; ++row)
      for (int col = 1; col <= CellScreen::kCols; ++col)
        if (uint8_t drawn = rig.Screen().At(row, col).ch; drawn < 3 || drawn > 6) {
          ASSERT_EQ(caller.At(row, col).ch, drawn) << "at " << row << ", " << col;
        }
  }
}

}  // namespace
