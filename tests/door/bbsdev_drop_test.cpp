/*
 * Checks how a BBSDEV.DRP drop file turns into a CallSetup: the link to the caller, the session's
 * texts and the refusal a bad line earns. Bbsdev() builds a valid file of 19 lines, a test swaps
 * single lines by number, and the fixture writes the result to a scratch directory and runs
 * PrepareCall at a fixed time. Changing one line at a time ties each outcome to that line. The
 * last two tests call the time helpers directly, without a file.
 */
#include "door/bbsdev_drop.h"

#include <gtest/gtest.h>

#include <fstream>

#include "door/call_setup.h"
#include "support/scratch_directory.h"

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

// A BBSDEV.DRP as a BBS writes it, with CR LF ends; `set` replaces lines.
std::string Bbsdev(std::initializer_list<std::pair<int, std::string>> set = {}) {
  // The entries stand in file order, so adding or removing one shifts the line numbers the tests
  // below rely on.
  std::vector<std::string> lines{"1.0",
                                 "socket",
                                 "5",
                                 "J\xC3\xB6rg M\xC3\xBCller",  // "Jörg Müller"
                                 "550e8400-e29b-41d4-a716-446655440000",
                                 "132",
                                 "50",
                                 "Y",
                                 "N",
                                 "",
                                 "2026-08-29T20:00:00Z",
                                 "UTF-8",
                                 "de-DE",
                                 "Example BBS 0.5",
                                 "Example Board",
                                 "Example Sysop",
                                 "90",
                                 "3",
                                 "N"};
  // Numbers count from 1, as in the refusal messages: {4, "Ann"} replaces lines[3]. They are not
  // range checked, so they have to stay within 1 to 19.
  for (const auto& [number, text] : set) lines[number - 1] = text;
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

const sys_seconds kLogoff = sys_days(2026y / 8 / 29) + 20h;

class BbsdevDrop : public ::testing::Test {
 protected:
  // Binary mode keeps CR LF, byte-order marks and broken UTF-8 exactly as given. The temporary
  // stream closes at the end of its statement, so the file is complete before its path is
  // returned, and a second write under the same name replaces the first.
  fs::path Write(std::string_view text, const char* name = "BBSDEV.DRP") {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return dir_ / name;
  }
  // The call as the door would prepare it 42.5 minutes before the logoff.
  CallSetup Prepare(DoorOptions line) { return PrepareCall(line, kLogoff - 42min - 30s); }
  CallSetup PrepareDropFile(std::string_view text) {
    DoorOptions line;
    line.dropFile = Write(text);
    return Prepare(line);
  }
  ScratchDirectory scratch_{"bbsdev"};
  // Members are initialised in the order they are declared, so scratch_ has to stay above this
  // line.
  fs::path dir_ = scratch_.path;
};

TEST_F(BbsdevDrop, ReadsTheCallersValuesAndTheLinkOfEachType) {
  struct Case {
    const char* comm;
    const char* parameter;
    LinkKind kind;
    int fd;
    // The expected portText: "0" for local play, "1" for both kinds of link to a caller.
    const char* port;
  };
  const Case cases[] = {
      {"socket", "5", LinkKind::kSocket, 5, "1"},
      {"stdio", "", LinkKind::kStdio, -1, "1"},
      {"STDIO", "", LinkKind::kStdio, -1, "1"},
      {"local", "", LinkKind::kLocal, -1, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comm);
    CallSetup setup = PrepareDropFile(Bbsdev({{2, c.comm}, {3, c.parameter}}));
    ASSERT_EQ(setup.error, "");
    // An assertion rather than an expectation, because both optionals are dereferenced further
    // down.
    ASSERT_TRUE(setup.drop && setup.drop->bbsdev);
    EXPECT_EQ(setup.drop->family, DropFamily::kBbsdev);
    EXPECT_EQ(setup.link.kind, c.kind);
    if (c.kind == LinkKind::kSocket) {
      EXPECT_EQ(setup.link.fd, c.fd);
    }
    EXPECT_EQ(setup.session.portText, c.port);
    // The two UTF-8 bytes of each umlaut become a single CP437 byte: C3 B6 turns into 94 and C3 BC
    // into 81.
    EXPECT_EQ(setup.session.userName, "J\x94rg M\x81ller") << "the name in CP437";
    EXPECT_EQ(setup.session.ansiText, "1");
    // Prepare sets the time 42 minutes 30 seconds before the logoff, and the half minute is
    // dropped.
    EXPECT_EQ(setup.session.minutesText, "42") << "whole minutes until the logoff";
    EXPECT_EQ(setup.session.nodeText, "3");
    EXPECT_TRUE(setup.link.coding.utf8) << "the caller's charset is UTF-8";
    const BbsdevCall& call = *setup.drop->bbsdev;
    EXPECT_EQ(call.userKey, "550e8400-e29b-41d4-a716-446655440000");
    EXPECT_EQ(call.columns, 132);
    EXPECT_EQ(call.rows, 50);
    EXPECT_EQ(call.language, "de-DE");
    EXPECT_EQ(call.logoff, kLogoff);
  }
}

TEST_F(BbsdevDrop, ReadsTheOtherValuesEachLineMayHold) {
  CallSetup cp437 = PrepareDropFile(
      Bbsdev({{8, "N"}, {11, ""}, {12, "ibm437"}, {13, ""}, {4, "Ann \xE2\x99\xA5"}}));
  ASSERT_EQ(cp437.error, "");
  EXPECT_EQ(cp437.session.ansiText, "0");
  EXPECT_FALSE(cp437.link.coding.utf8);
  EXPECT_EQ(cp437.session.minutesText, "32767") << "no logoff: no limit but the door's";
  EXPECT_EQ(cp437.session.userName, "Ann \x03") << "a heart is CP437's byte 3";
  // LF ends, a byte-order mark and "1.2" all read.
  std::string text = "\xEF\xBB\xBF" + Bbsdev({{1, "1.2"}});
  // With each CR gone the lines end in a bare LF.
  std::erase(text, '\r');
  EXPECT_EQ(PrepareDropFile(text).error, "");
}

TEST_F(BbsdevDrop, AFileIsRefusedWithTheLineItBroke) {
  struct Case {
    int line;
    std::string text;
    const char* said;
  };
  const Case cases[] = {
      {1, "2.0", "line 1 (format version): \"2.0\" is not a version the door reads (1.x)"},
      {1, "", "line 1 (format version)"},
      {2, "serial", "line 2 (communications type): \"serial\" is not a line the door can use"},
      {2, "", "line 2 (communications type)"},
      {3, "", "line 3 (communications parameter): \"\" is not the socket's descriptor"},
      {3, "five", "line 3 (communications parameter)"},
      {3, "-1", "line 3 (communications parameter)"},
      {4, "", "line 4 (user name): no user name"},
      {4, "   ", "line 4 (user name): no user name"},
      {4, "Bad\xC3", "line 4 (user name): not UTF-8 text"},
      {4, "\xC0\xAF", "line 4 (user name): not UTF-8 text"},      // overlong '/'
      {4, "\xED\xA0\x80", "line 4 (user name): not UTF-8 text"},  // a surrogate
      {6, "0", "line 6 (screen width): \"0\" is not a number of columns"},
      {6, "80x", "line 6 (screen width)"},
      {7, "", "line 7 (screen height)"},
      {7, "+25", "line 7 (screen height)"},
      {8, "yes", "line 8 (ANSI): \"yes\" is neither Y nor N"},
      {9, "", "line 9 (RIP graphics)"},
      {11, "2026-08-29 20:00", "line 11 (time of logoff)"},
      {11, "2026-02-30T20:00:00Z", "line 11 (time of logoff)"},
      {11, "2026-08-29T20:00:00+02:00", "line 11 (time of logoff)"},  // not UTC
      {11, "2026-08-29T24:00:00Z", "line 11 (time of logoff)"},
      {12, "ISO-8859-1",
       "line 12 (character set): \"ISO-8859-1\" is not a character set the door speaks (IBM437 "
       "or UTF-8)"},
      {12, "", "line 12 (character set)"},
      {13, "en_US", "line 13 (language): \"en_US\" is not a language tag such as en-US"},
      {13, "en--US", "line 13 (language)"},
      {13, "toolongtag-US", "line 13 (language)"},
      {14, "\xFF", "line 14 (BBS software): not UTF-8 text"},
      {18, "0", "line 18 (node number): \"0\" is not a node number"},
      {18, "", "line 18 (node number)"},
      {19, "maybe", "line 19 (operator display)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    CallSetup setup = PrepareDropFile(Bbsdev({{c.line, c.text}}));
    // Finding the text at position 0 makes `said` a prefix of what follows the path. Rows that
    // stop after the line's name therefore check which line was blamed, not the wording of the
    // reason.
    EXPECT_EQ(setup.refusal.find((dir_ / "BBSDEV.DRP").string() + ": " + c.said), 0u)
        << setup.refusal;
    EXPECT_FALSE(setup.drop);
  }
  std::string short_ = Bbsdev();
  short_.erase(short_.rfind("N\r\n"));
  EXPECT_NE(PrepareDropFile(short_).refusal.find(
                "line 19 (operator display): missing (the file has 18 lines of 19)"),
            std::string::npos);
  EXPECT_NE(PrepareDropFile("").refusal.find("line 1 (format version): missing"),
            std::string::npos);
}

TEST_F(BbsdevDrop, IsFoundThroughTheEnvironmentByAnyNameWhenTheLineNamesNone) {
  DoorOptions line;
  // The name "call-17.drp" is no known drop file name; coming from the environment is enough for
  // the file to be read as a BBSDEV one.
  line.bbsdevFromEnvironment = Write(Bbsdev({{4, "From Env"}}), "call-17.drp");
  CallSetup setup = Prepare(line);
  ASSERT_EQ(setup.error, "");
  EXPECT_EQ(setup.session.userName, "From Env");
  EXPECT_EQ(setup.drop->family, DropFamily::kBbsdev);
  // A drop file the command line names comes first.
  line.dropFile = Write("2\n-1\n0\nBBS\n1\nReal\nDoor32 Name\n100\n25\n1\n1\n", "DOOR32.SYS");
  // Both sources are set at this point, so getting the DOOR32.SYS name shows that the command line
  // wins.
  EXPECT_EQ(Prepare(line).session.userName, "Door32 Name");
  // A variable naming no file says where it looked.
  DoorOptions missing;
  missing.bbsdevFromEnvironment = dir_ / "gone.drp";
  EXPECT_EQ(Prepare(missing).error, "ERROR: " + (dir_ / "gone.drp").string() +
                                        " (BBSDEV_DRP) not found or BBS type not recognized");
}

TEST(MinutesUntilLogoff, WholeMinutesNeverBelowZeroNorAboveTheDoorsMost) {
  // The logoff comes first and the current time second; swapping them would turn time left into
  // time past.
  const sys_seconds logoff = sys_days(2026y / 1 / 1);
  EXPECT_EQ(MinutesUntilLogoff(logoff, logoff - 59s), "0");
  EXPECT_EQ(MinutesUntilLogoff(logoff, logoff - 60s), "1");
  EXPECT_EQ(MinutesUntilLogoff(logoff, logoff + 3h), "0") << "already past";
  // 365 days are 525600 minutes, far above the 32767 at which the answer is held.
  EXPECT_EQ(MinutesUntilLogoff(logoff, logoff - days(365)), "32767");
  // No logoff at all gives the same ceiling, so a caller without a limit and one with a distant
  // logoff look alike here.
  EXPECT_EQ(MinutesUntilLogoff(std::nullopt, logoff), "32767");
  // Years far off either way are held, not overflowed.
  EXPECT_EQ(MinutesUntilLogoff(ParseUtcTime("9999-12-31T23:59:59Z"), logoff), "32767");
  EXPECT_EQ(MinutesUntilLogoff(ParseUtcTime("0001-01-01T00:00:00Z"), logoff), "0");
}

TEST(ParseUtcTime, TakesIsoTimesInUtcOnly) {
  const sys_seconds noon = sys_days(2026y / 12 / 21) + 12h;
  EXPECT_EQ(ParseUtcTime("2026-12-21T12:00:00Z"), noon);
  // Seconds may be left out, a fraction of a second is dropped, and a small t or a zero offset is
  // taken as well.
  EXPECT_EQ(ParseUtcTime("2026-12-21T12:00Z"), noon);
  EXPECT_EQ(ParseUtcTime("2026-12-21T12:00:07.250Z"), noon + 7s);
  EXPECT_EQ(ParseUtcTime("2026-12-21t12:00:00+00:00"), noon);
  // Each of these breaks one thing: no text, no time, no zone, month 13, minute 60, a character
  // after the zone, a year that is not all digits.
  for (const char* bad : {"", "2026-12-21", "2026-12-21T12:00:00", "2026-13-01T00:00:00Z",
                          "2026-12-21T12:60:00Z", "2026-12-21T12:00:00ZZ", "x026-12-21T12:00Z"})
    EXPECT_FALSE(ParseUtcTime(bad)) << bad;
}

}  // namespace
