/*
 * Checks how a door tells the kind of a drop file from its path and turns the file's lines into a
 * session. The path gives a DropFamily, the text is split into lines, and the family's line map
 * picks the user name, connection, port, ANSI setting and minutes out of them by number. These
 * steps are tested in memory, on texts that small builders put together. The last tests read files
 * in a scratch directory, where a missing file or a directory gives an empty result and an odd
 * file throws DropFileRefused.
 */
#include "door/drop_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include "support/odd_files.h"
#include "support/scratch_directory.h"

namespace fs = std::filesystem;
using enum DropFamily;

namespace {

struct FamilyCase {
  const char* path;
  DropFamily family;
};

// Some tests look for a text anywhere in the path, others compare names. "/SFBBS/DORINFO1.DEF"
// matches "DORINFO" first and "SF" later, and the later answer stays. DOOR32.SYS must be the whole
// last part of the path: "C:\BBS\DOOR32.SYS" counts, "/BBS/MYDOOR32.SYS" does not.
TEST(DropFamilyOfPath, RunsTheTestsInOrderAndTheLastMatchWins) {
  const FamilyCase cases[] = {
      {"DORINFO1.DEF", kDorinfo},
      {"C:\\BBS\\DORINFO1.DEF", kDorinfo},
      {"DOOR.SYS", kDoorSys},
      {"C:\\BBS\\DOOR.SYS", kNone},  // equality: a directory in front is not DOOR.SYS
      {"INFO.BBS", kInfoBbs},
      {"/BBS/INFO.BBS", kNone},
      {"CALLINFO.BBS", kCallinf},
      {"SFDOORS.DAT", kSf},
      {"CHAIN.TXT", kChainTxt},
      {"/BBS/CHAIN.TXT", kNone},
      {"/SFBBS/DORINFO1.DEF", kSf},  // "SF" is tested after "DORINFO"
      {"/SFBBS/DOOR.SYS", kSf},
      {"DOOR32.SYS", kDoor32},
      {"/SFBBS/NODE1/DOOR32.SYS", kDoor32},  // tested last, so it wins over "SF"
      {"C:\\BBS\\DOOR32.SYS", kDoor32},
      {"/BBS/MYDOOR32.SYS", kNone},
      {"/SFBBS/NODE1/BBSDEV.DRP", kBbsdev},
      {"/BBS/OLDBBSDEV.DRP", kNone},
      {"README.TXT", kNone},
  };
  for (const FamilyCase& c : cases) EXPECT_EQ(DropFamilyOfPath(c.path), c.family) << c.path;
}

// Unlike DropFamilyOfPath, this looks at the last part of the path alone: "/sfbbs/dorinfo1.def" is
// kDorinfo here, though "/SFBBS/DORINFO1.DEF" is kSf there.
TEST(DropFamilyOfFileName, KnowsEachFamilyByItsOwnNameInAnyCase) {
  const FamilyCase cases[] = {
      {"/var/bbs/node1/dorinfo1.def", kDorinfo}, {"/var/bbs/node1/door.sys", kDoorSys},
      {"/var/bbs/DOOR.SYS", kDoorSys},           {"/var/bbs/info.bbs", kInfoBbs},
      {"/var/bbs/callinfo.bbs", kCallinf},       {"/var/bbs/sfdoors.dat", kSf},
      {"/var/bbs/chain.txt", kChainTxt},         {"/var/bbs/node3/door32.sys", kDoor32},
      {"/home/sf/door.sys", kDoorSys},  // directories play no part
      {"/sfbbs/dorinfo1.def", kDorinfo},         {"/var/bbs/notes.txt", kNone},
      {"/var/bbs/node2/bbsdev.drp", kBbsdev},
  };
  for (const FamilyCase& c : cases) EXPECT_EQ(DropFamilyOfFileName(c.path), c.family) << c.path;
}

TEST(SplitLines, TakesCrLfLfAndCrAlike) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(SplitLines("a\r\nb\r\n"), (Lines{"a", "b"}));
  EXPECT_EQ(SplitLines("a\nb\n"), (Lines{"a", "b"}));
  EXPECT_EQ(SplitLines("a\rb"), (Lines{"a", "b"}));
  EXPECT_EQ(SplitLines("a\n\r\nb, c \n"), (Lines{"a", "", "b, c "}));  // blanks and commas kept
  EXPECT_EQ(SplitLines(""), Lines{});
}

// A drop file's text: `count` lines, empty but for the numbered ones.
std::string NumberedLines(int count, std::initializer_list<std::pair<int, const char*>> set) {
  std::vector<std::string> lines(count);
  // Numbers count from 1 and must lie between 1 and count, as the index is not checked.
  for (const auto& [number, text] : set) lines[number - 1] = text;
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::string Dorinfo(const char* port, const char* graphics) {
  return std::string("a\nb\nc\n") + port + "\n\n\nX\nY\n\n" + graphics + "\n";
}

std::string Callinf(const char* baud, const char* line28, const char* line29) {
  std::string text = std::string("Ann Lee\n") + baud + "\nx\nx\n33\nCOLOR\n";
  // Six lines are written before the loop and 21 in it, so line28 and line29 land on the lines
  // they are named for.
  for (int line = 7; line <= 27; ++line) text += "x\n";
  return text + line28 + "\n" + line29 + "\n";
}

std::string ChainTxt(const char* seconds) {
  return NumberedLines(30,
                       {{3, "Sam"}, {14, "1"}, {16, seconds}, {20, "1"}, {21, "2"}, {30, "14400"}});
}

std::string DoorSys(const char* port, const char* graphics) {
  return NumberedLines(20, {{1, port},
                            {2, "19200"},
                            {3, "8"},
                            {4, "1"},
                            {5, "N"},
                            {6, "Y"},
                            {7, "Y"},
                            {8, "Y"},
                            {9, "CITY"},
                            {10, "jane doe"},
                            {19, "58"},
                            {20, graphics}});
}

struct DropCase {
  const char* what;
  DropFamily family;
  std::string text;  // lines ending in LF
  // Filled by position in the table: user name, connection, port, ANSI setting, minutes.
  DoorSession session;
  // The cases that leave this out expect none. A DOOR32.SYS of one line still gets one, with its
  // handle read as -1.
  std::optional<Door32Line> door32 = std::nullopt;
};

// Every family's line map, case by case.
std::vector<DropCase> DropCases() {
  return {
      {"DORINFO",
       kDorinfo,
       "THE BBS\nSYSOP\nNAME\nCOM2\n2400 BAUD,N,8,1\n0\nJOHN\nO'NEIL\nCITY\n2\n30\n45\n",
       {"JOHN O'NEIL", "2400 BAUD,N,8,1", "2", "1", "45"}},
      {"DORINFO port 1", kDorinfo, Dorinfo("COM1", "1"), {"X Y", "", "1", "1", ""}},
      {"DORINFO port 2", kDorinfo, Dorinfo("COM2", "2"), {"X Y", "", "2", "1", ""}},
      {"DORINFO local, colours off", kDorinfo, Dorinfo("COM0", "0"), {"X Y", "", "0", "0", ""}},
      {"DORINFO no port, no graphics", kDorinfo, Dorinfo("", ""), {"X Y", "", "", "", ""}},
      {"DOOR.SYS", kDoorSys, DoorSys("COM1:", "GR"), {"jane doe", "19200 BAUD", "1", "1", "58"}},
      {"DOOR.SYS port shorter than 4 bytes, no graphics",
       kDoorSys,
       DoorSys("COM", "NG"),
       {"jane doe", "19200 BAUD", "", "", "58"}},
      {"INFO.BBS",
       kInfoBbs,
       "Max Power\n9600\n2\nx\nFALSE\nx\n20\nTRUE\nx\n",
       {"Max Power", "9600", "2", "1", "20"}},
      {"INFO.BBS local",
       kInfoBbs,
       "Max Power\n9600\n2\nx\nTRUE\nx\n20\nFALSE\n",
       {"Max Power", "9600", "0", "", "20"}},
      {"CALLINFO",
       kCallinf,
       Callinf("2", "REMOTE", "COM3"),
       {"Ann Lee", "1200 BAUD", "3", "1", "33"}},
      {"CALLINFO baud 1",
       kCallinf,
       Callinf("1", "", "COM1"),
       {"Ann Lee", "300 BAUD", "1", "1", "33"}},
      {"CALLINFO baud 3",
       kCallinf,
       Callinf("3", "", "COM1"),
       {"Ann Lee", "9600 BAUD", "1", "1", "33"}},
      {"CALLINFO baud 4",
       kCallinf,
       Callinf("4", "", "COM1"),
       {"Ann Lee", "2400 BAUD", "1", "1", "33"}},
      {"CALLINFO baud 5", kCallinf, Callinf("5", "", "COM1"), {"Ann Lee", "5", "1", "1", "33"}},
      {"CALLINFO baud 14400",
       kCallinf,
       Callinf("14400", "", "COM1"),
       {"Ann Lee", "14400", "1", "1", "33"}},
      {"CALLINFO local",
       kCallinf,
       Callinf("1", "LOCAL", "COM3"),
       {"Ann Lee", "300 BAUD", "0", "1", "33"}},
      {"SFDOORS",
       kSf,
       "7\nBOB SMITH\nx\nx\n2400\n1\n25\nx\nx\nTRUE\nx\n",
       {"BOB SMITH", "2400 BAUD", "1", "1", "25"}},
      {"CHAIN.TXT 3600 s", kChainTxt, ChainTxt("3600"), {"Sam", "1,14400 Baud", "2", "1", " 60"}},
      {"CHAIN.TXT 119 s", kChainTxt, ChainTxt("119"), {"Sam", "1,14400 Baud", "2", "1", " 1"}},
      {"CHAIN.TXT 120 s", kChainTxt, ChainTxt("120"), {"Sam", "1,14400 Baud", "2", "1", " 2"}},
      {"CHAIN.TXT 59 s", kChainTxt, ChainTxt("59"), {"Sam", "1,14400 Baud", "2", "1", " 0"}},
      {"CHAIN.TXT -120 s", kChainTxt, ChainTxt("-120"), {"Sam", "1,14400 Baud", "2", "1", "-2"}},
      {"CHAIN.TXT 89.5 s", kChainTxt, ChainTxt("89.5"), {"Sam", "1,14400 Baud", "2", "1", " 1"}},
      {"CHAIN.TXT no seconds", kChainTxt, ChainTxt(""), {"Sam", "1,14400 Baud", "2", "1", " 0"}},
      {"DOOR32.SYS telnet",
       kDoor32,
       "2\n7\n38400\nMy BBS\n1\nJohn Smith\nBlade\n100\n42\n1\n3\n",
       {"Blade", "38400 BAUD", "", "1", "42"},
       Door32Line{2, 7}},
      // No alias: the real name stands in; emulation 0 is ASCII.
      {"DOOR32.SYS serial",
       kDoor32,
       "1\n5\n115200\nMy BBS\n1\nJohn Smith\n\n100\n42\n0\n3\n",
       {"John Smith", "115200 BAUD", "", "0", "42"},
       Door32Line{1, 5}},
      {"DOOR32.SYS local",
       kDoor32,
       "0\n-1\n0\nMy BBS\n1\nJohn Smith\nBlade\n100\n42\n4\n3\n",
       {"Blade", "0 BAUD", "", "1", "42"},
       Door32Line{0, -1}},
      // A short file: the missing lines read as empty.
      {"DOOR32.SYS of one line", kDoor32, "2\n", {"", " BAUD", "", "0", ""}, Door32Line{2, -1}},
      {"no family", kNone, "Somebody\nCOM2\n", {"", "", "", "", ""}},
  };
}

// `text` with every line end written as `end`.
std::string WithLineEnds(const std::string& text, std::string_view end) {
  std::string written;
  for (char c : text) written += c == '\n' ? std::string(end) : std::string(1, c);
  return written;
}

TEST(ReadDropLines, EachFamilysLineMapWhicheverLineEndsTheFileHas) {
  for (const DropCase& c : DropCases()) {
    for (std::string_view end : {"\r\n", "\n", "\r"}) {
      SCOPED_TRACE(std::string(c.what) + (end == "\r\n" ? ", CR LF"
                                          : end == "\n" ? ", LF"
                                                        : ", CR"));
      DropFile drop = ReadDropLines(c.family, SplitLines(WithLineEnds(c.text, end)));
      EXPECT_EQ(drop.family, c.family);
      EXPECT_EQ(drop.session.userName, c.session.userName);
      EXPECT_EQ(drop.session.connectionText, c.session.connectionText);
      EXPECT_EQ(drop.session.portText, c.session.portText);
      EXPECT_EQ(drop.session.ansiText, c.session.ansiText);
      EXPECT_EQ(drop.session.minutesText, c.session.minutesText);
      // ASSERT, not EXPECT: drop.door32 is dereferenced below once c.door32 is known to be set, so
      // a missing one must end the test first.
      ASSERT_EQ(drop.door32.has_value(), c.door32.has_value());
      if (!c.door32) continue;
      EXPECT_EQ(drop.door32->commType, c.door32->commType);
      EXPECT_EQ(drop.door32->handle, c.door32->handle);
    }
  }
}

// Finding the file on disk.
class DropFileOnDisk : public ::testing::Test {
 protected:
  fs::path Write(const char* name, std::string_view text) {
    // Binary mode keeps the line ends as given, and the temporary stream closes at the end of the
    // statement, so the file is complete before its path is returned.
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return dir_ / name;
  }

  ScratchDirectory scratch_{"drop"};
  fs::path dir_ = scratch_.path;
};

TEST_F(DropFileOnDisk, OpensThePathAsGivenOrElseUpperCased) {
  Write("DORINFO1.DEF", "\n\n\nCOM1\n\n\nA\nB\n");
  auto upper = ReadDropFile(dir_ / "dorinfo1.def", kDorinfo);  // the lower-case name is missing
  ASSERT_TRUE(upper);
  EXPECT_EQ(upper->session.userName, "A B");
  Write("door32.sys", "2\n");
  // The other way round: the file's name is lower case and the path asked for is already upper
  // case, so upper-casing it changes nothing and the file must still be found.
  EXPECT_TRUE(ReadDropFile(dir_ / "DOOR32.SYS", kDoor32));
  EXPECT_FALSE(ReadDropFile(dir_ / "door.sys", kDoorSys));
  EXPECT_FALSE(ReadDropFile(dir_, kDoorSys));  // a directory is no drop file
}

// A drop file that is there but odd is refused by name, never read
// without end or blocked on; a link is followed only when it is the door's
// user's or root's.
TEST_F(DropFileOnDisk, AnOddDropFileIsRefusedByName) {
  const fs::path file = dir_ / "DOOR32.SYS";
  std::vector<std::pair<OddFile, std::string>> cases;
  for (const OddFile& odd : {kFifo, kLinkToDevZero, kFileOver64K})
    cases.emplace_back(odd, odd.reason);
  // Giving a link to another user takes root, so an ordinary user runs the other cases without
  // this one.
  if (geteuid() == 0)  // the link can be given to nobody
    cases.emplace_back(OddFile{[](const fs::path& f) {
                                 fs::create_symlink(f.parent_path() / "real.sys", f);
                                 ASSERT_EQ(lchown(f.c_str(), 65534, static_cast<gid_t>(-1)), 0);
                               },
                               ""},
                       file.string() + " is a link owned by nobody; not followed");
  // The link's target is a readable drop file, so the link's owner is the reason for the refusal.
  Write("real.sys", "2\n");
  for (const auto& [odd, reason] : cases) {
    PlaceOddFile(file, odd);
    try {
      ReadDropFile(file, kDoor32);
      ADD_FAILURE() << reason << ": read";
    } catch (const DropFileRefused& refused) {
      // The message is the path and then the reason; the link's reason starts with the path
      // itself, so there it stands twice.
      EXPECT_EQ(refused.what(), file.string() + ": " + reason);
    }
  }
}

}  // namespace
