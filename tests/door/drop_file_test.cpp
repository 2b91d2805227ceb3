#include "door/drop_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "support/scratch_directory.h"

namespace fs = std::filesystem;
using namespace drop_family;

namespace {

struct FamilyCase {
  const char* path;
  int family;
};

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
      {"README.TXT", kNone},
  };
  for (const FamilyCase& c : cases) EXPECT_EQ(DropFamilyOfPath(c.path), c.family) << c.path;
}

TEST(DropFamilyOfFileName, KnowsEachFamilyByItsOwnNameInAnyCase) {
  const FamilyCase cases[] = {
      {"/var/bbs/node1/dorinfo1.def", kDorinfo}, {"/var/bbs/node1/door.sys", kDoorSys},
      {"/var/bbs/DOOR.SYS", kDoorSys},           {"/var/bbs/info.bbs", kInfoBbs},
      {"/var/bbs/callinfo.bbs", kCallinf},       {"/var/bbs/sfdoors.dat", kSf},
      {"/var/bbs/chain.txt", kChainTxt},         {"/var/bbs/node3/door32.sys", kDoor32},
      {"/home/sf/door.sys", kDoorSys},  // directories play no part
      {"/sfbbs/dorinfo1.def", kDorinfo},         {"/var/bbs/notes.txt", kNone},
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

// A drop file on disk in a scratch directory.
class DropFileOnDisk : public ::testing::Test {
 protected:
  fs::path Write(const char* name, std::string_view text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return dir_ / name;
  }
  DoorSession Read(const char* name, int family, std::string_view text) {
    auto drop = ReadDropFile(Write(name, text), family);
    EXPECT_TRUE(drop.has_value());
    return drop ? drop->session : DoorSession{};
  }

  ScratchDirectory scratch_{"drop"};
  fs::path dir_ = scratch_.path;
};

void ExpectSession(const DoorSession& got, const DoorSession& want) {
  EXPECT_EQ(got.userName, want.userName);
  EXPECT_EQ(got.connectionText, want.connectionText);
  EXPECT_EQ(got.portText, want.portText);
  EXPECT_EQ(got.ansiText, want.ansiText);
  EXPECT_EQ(got.minutesText, want.minutesText);
}

TEST_F(DropFileOnDisk, Dorinfo) {
  const char* text =
      "THE BBS\r\nSYSOP\r\nNAME\r\nCOM2\r\n2400 BAUD,N,8,1\r\n0\r\nJOHN\r\nO'NEIL\r\n"
      "CITY\r\n2\r\n30\r\n45\r\n";
  ExpectSession(Read("DORINFO1.DEF", kDorinfo, text),
                {"JOHN O'NEIL", "2400 BAUD,N,8,1", "2", "1", "45"});
}

TEST_F(DropFileOnDisk, DorinfoPortAndGraphicsLines) {
  struct Case {
    const char* port;
    const char* graphics;
    const char* portText;
    const char* ansiText;
  };
  const Case cases[] = {
      {"COM2", "2", "2", "1"},
      {"COM0", "0", "0", "0"},  // local, colours off
      {"COM1", "1", "1", "1"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    std::string text = std::string("a\nb\nc\n") + c.port + "\n\n\nX\nY\n\n" + c.graphics + "\n";
    DoorSession s = Read("DORINFO1.DEF", kDorinfo, text);
    EXPECT_EQ(s.portText, c.portText) << c.port;
    EXPECT_EQ(s.ansiText, c.ansiText) << c.graphics;
  }
}

TEST_F(DropFileOnDisk, DoorSys) {
  std::string lines[20] = {"COM1:", "19200", "8", "1", "N", "Y", "Y", "Y", "CITY", "jane doe"};
  lines[18] = "58";
  lines[19] = "GR";
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  ExpectSession(Read("DOOR.SYS", kDoorSys, text), {"jane doe", "19200 BAUD", "1", "1", "58"});
  lines[0] = "COM";
  lines[19] = "NG";
  text.clear();
  for (const std::string& line : lines) text += line + "\n";
  DoorSession s = Read("DOOR.SYS", kDoorSys, text);
  EXPECT_EQ(s.portText, "");  // shorter than 4 bytes
  EXPECT_EQ(s.ansiText, "");
}

TEST_F(DropFileOnDisk, InfoBbs) {
  ExpectSession(Read("INFO.BBS", kInfoBbs, "Max Power\n9600\n2\nx\nFALSE\nx\n20\nTRUE\nx\n"),
                {"Max Power", "9600", "2", "1", "20"});
  ExpectSession(Read("INFO.BBS", kInfoBbs, "Max Power\n9600\n2\nx\nTRUE\nx\n20\nFALSE\n"),
                {"Max Power", "9600", "0", "", "20"});
}

TEST_F(DropFileOnDisk, CallinfBaudCodesAndLocalLine) {
  auto make = [](const char* baud, const char* line28, const char* line29) {
    std::string text = std::string("Ann Lee\n") + baud + "\nx\nx\n33\nCOLOR\n";
    for (int line = 7; line <= 27; ++line) text += "x\n";
    return text + line28 + "\n" + line29 + "\n";
  };
  ExpectSession(Read("CALLINFO.BBS", kCallinf, make("2", "REMOTE", "COM3")),
                {"Ann Lee", "1200 BAUD", "3", "1", "33"});
  const std::pair<const char*, const char*> codes[] = {
      {"1", "300 BAUD"}, {"3", "9600 BAUD"}, {"4", "2400 BAUD"}, {"5", "5"}, {"14400", "14400"}};
  for (const auto& [code, text] : codes)
    EXPECT_EQ(Read("CALLINFO.BBS", kCallinf, make(code, "", "COM1")).connectionText, text);
  EXPECT_EQ(Read("CALLINFO.BBS", kCallinf, make("1", "LOCAL", "COM3")).portText, "0");
}

TEST_F(DropFileOnDisk, Sf) {
  ExpectSession(Read("SFDOORS.DAT", kSf, "7\nBOB SMITH\nx\nx\n2400\n1\n25\nx\nx\nTRUE\nx\n"),
                {"BOB SMITH", "2400 BAUD", "1", "1", "25"});
}

TEST_F(DropFileOnDisk, ChainTxtMinutesFromSeconds) {
  auto make = [](const char* seconds) {
    std::string lines[30];
    lines[2] = "Sam";
    lines[13] = "1";
    lines[15] = seconds;
    lines[19] = "1";
    lines[20] = "2";
    lines[29] = "14400";
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
  };
  ExpectSession(Read("CHAIN.TXT", kChainTxt, make("3600")),
                {"Sam", "1,14400 Baud", "2", "1", " 60"});
  const std::pair<const char*, const char*> cases[] = {{"119", " 1"},  {"120", " 2"},  {"59", " 0"},
                                                       {"-120", "-2"}, {"89.5", " 1"}, {"", " 0"}};
  for (const auto& [seconds, minutes] : cases)
    EXPECT_EQ(Read("CHAIN.TXT", kChainTxt, make(seconds)).minutesText, minutes) << seconds;
}

TEST_F(DropFileOnDisk, Door32EachCommType) {
  struct Case {
    const char* text;
    Door32Line line;
    DoorSession session;
  };
  const Case cases[] = {
      {"2\n7\n38400\nMy BBS\n1\nJohn Smith\nBlade\n100\n42\n1\n3\n",
       {2, 7},
       {"Blade", "38400 BAUD", "", "1", "42"}},
      {"1\n5\n115200\nMy BBS\n1\nJohn Smith\n\n100\n42\n0\n3\n",
       {1, 5},
       {"John Smith", "115200 BAUD", "", "0", "42"}},  // no alias: the real name; ASCII
      {"0\n-1\n0\nMy BBS\n1\nJohn Smith\nBlade\n100\n42\n4\n3\n",
       {0, -1},
       {"Blade", "0 BAUD", "", "1", "42"}},
      {"2\n", {2, -1}, {"", " BAUD", "", "0", ""}},  // short file: missing lines empty
  };
  for (const Case& c : cases) {
    auto drop = ReadDropFile(Write("door32.sys", c.text), kDoor32);
    ASSERT_TRUE(drop && drop->door32) << c.text;
    EXPECT_EQ(drop->door32->commType, c.line.commType);
    EXPECT_EQ(drop->door32->handle, c.line.handle);
    ExpectSession(drop->session, c.session);
  }
}

TEST_F(DropFileOnDisk, LfOnlyReadsLikeCrLf) {
  const char* dos = "B\r\nS\r\nN\r\nCOM2\r\n9600\r\n0\r\nJO\r\nLO\r\nC\r\n1\r\n9\r\n60\r\n";
  std::string unix = dos;
  std::erase(unix, '\r');
  ExpectSession(Read("DORINFO1.DEF", kDorinfo, unix), Read("DORINFO1.DEF", kDorinfo, dos));
}

TEST_F(DropFileOnDisk, OpensThePathAsGivenOrElseUpperCased) {
  Write("DORINFO1.DEF", "\n\n\nCOM1\n\n\nA\nB\n");
  auto upper = ReadDropFile(dir_ / "dorinfo1.def", kDorinfo);  // the lower-case name is missing
  ASSERT_TRUE(upper);
  EXPECT_EQ(upper->session.userName, "A B");
  Write("door32.sys", "2\n");
  EXPECT_TRUE(ReadDropFile(dir_ / "DOOR32.SYS", kDoor32));
  EXPECT_FALSE(ReadDropFile(dir_ / "door.sys", kDoorSys));
  EXPECT_FALSE(ReadDropFile(dir_, kDoorSys));  // a directory is no drop file
}

TEST_F(DropFileOnDisk, FamilyZeroReadsNothing) {
  ExpectSession(Read("NOTES.TXT", kNone, "Somebody\nCOM2\n"), {"", "", "", "", ""});
}

}  // namespace
