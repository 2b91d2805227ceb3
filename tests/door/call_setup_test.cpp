/*
 * Follows a command line through ParseCommandLine and PrepareCall to the link, session texts or
 * error it gives. The fixture writes drop files into a scratch directory and supplies the program
 * name, so a test lists only the arguments a sysop would type. The last test goes one step further
 * and starts a rig with the prepared session.
 */
#include "door/call_setup.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/command_line.h"
#include "base/text.h"
#include "support/rig.h"
#include "support/scratch_directory.h"

namespace fs = std::filesystem;

namespace {

class CallSetupTest : public ::testing::Test {
 protected:
  std::string Write(const char* name, std::string_view text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return (dir_ / name).string();
  }
  CallSetup Prepare(std::vector<const char*> args) {
    // The parser is given an argv, whose first entry is the program's name.
    args.insert(args.begin(), "sandreavers");
    // `call` is dereferenced unchecked, so the arguments have to be ones that parse into a call.
    return PrepareCall(*ParseCommandLine(static_cast<int>(args.size()), args.data()).call);
  }
  ScratchDirectory scratch_{"setup"};
  fs::path dir_ = scratch_.path;
};

TEST_F(CallSetupTest, AMissingFileIsNamedAsTheSysopGaveIt) {
  std::string bare = (dir_ / "node1/door.sys").string();
  // A bare path is reported in upper case, while one given with -D keeps its spelling.
  EXPECT_EQ(Prepare({bare.c_str()}).error,
            "ERROR: " + UpperCase(bare) + " not found or BBS type not recognized");
  EXPECT_EQ(Prepare({"-D", bare.c_str()}).error,
            "ERROR: " + bare + " not found or BBS type not recognized");
}

TEST_F(CallSetupTest, LocalPlayWithoutArguments) {
  CallSetup setup = Prepare({});
  EXPECT_EQ(setup.error, "");
  EXPECT_EQ(setup.link.kind, LinkKind::kLocal);
  EXPECT_EQ(setup.session.userName, "Unknown");
  EXPECT_EQ(setup.session.minutesText, "180");
}

TEST_F(CallSetupTest, Door32OnABarePathPutsTheCallerOnStdioNeverLocal) {
  std::string path = Write("DOOR32.SYS", "2\n-1\n0\nBBS\n1\nReal Name\nHandle\n100\n25\n1\n1\n");
  CallSetup setup = Prepare({path.c_str()});
  EXPECT_EQ(setup.link.kind, LinkKind::kStdio);
  EXPECT_EQ(setup.session.portText, "1");
  EXPECT_EQ(setup.session.userName, "Handle");
  EXPECT_EQ(setup.session.minutesText, "25");
}

TEST_F(CallSetupTest, AnUnrecognisedFileIsReadAsNothing) {
  CallSetup setup = Prepare({Write("NOTES.TXT", "Somebody\n").c_str()});
  EXPECT_EQ(setup.error, "");
  EXPECT_EQ(setup.link.kind, LinkKind::kLocal);
  EXPECT_EQ(setup.session.minutesText, "");  // no time: the first check ends the call
}

// A name a BBS wrote with escape sequences and quotes reaches neither
// screen nor the player files as such.
TEST_F(CallSetupTest, ANameWithControlBytesAndQuotesIsMadeSafeAtStart) {
  std::string path =
      Write("DORINFO1.DEF", "B\nS\nN\nCOM0\n9600\n0\n\x1b[2J\"EVIL\x07\nDUDE\"\nC\n1\n9\n60\n");
  CallSetup setup = Prepare({"-D", path.c_str()});
  Rig rig;
  // The session has to be in place before Start, as the cleaned name is read from the started
  // game.
  rig.session = setup.session;
  rig.Start();
  // Escape and bell are gone, double quotes have become single ones, and the capitals inside each
  // word are lowered, which also turns the J of the escape sequence into j.
  EXPECT_EQ(rig.game->session.userName, "[2j'Evil Dude'");
  EXPECT_EQ(rig.Text(25, 2, 14), "[2j'Evil Dude'");
}

}  // namespace
