// What a call leaves in the sysop's log file: its start and end, and a
// fatal error that the caller's line would otherwise swallow.
#include "app/call_log.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>

#include "support/pty_session.h"
#include "support/real_call.h"
#include "support/scratch_directory.h"

namespace fs = std::filesystem;

namespace {

TEST(CallLog, TheLogFileIsTheGamesOwnUnlessTheCommandLineSaysOtherwise) {
  DoorOptions line;
  EXPECT_EQ(LogFileOf(line, "/bbs/game"), fs::path("/bbs/game/sandreavers.log"));
  line.logFile = "/var/log/bbs/door.log";
  EXPECT_EQ(LogFileOf(line, "/bbs/game"), fs::path("/var/log/bbs/door.log"));
  line.logFile.reset();
  line.noLog = true;
  EXPECT_EQ(LogFileOf(line, "/bbs/game"), std::nullopt);
}

TEST(CallLog, AnEndNamesItsStatusAndTheWholeMessageOnOneLine) {
  EXPECT_EQ(CallEndText("Ann", 0, ""), "call of Ann ended");
  EXPECT_EQ(CallEndText("Ann", 1, "ERROR: Cannot read DELAY.DAT\n/bbs/DELAY.DAT: no such file"),
            "call of Ann ended with status 1: ERROR: Cannot read DELAY.DAT; /bbs/DELAY.DAT: no "
            "such file");
  LinkChoice socket;
  socket.kind = LinkKind::kSocket;
  socket.fd = 5;
  EXPECT_EQ(CallStartText("Ann", socket), "call from Ann on the socket, descriptor 5");
}

// A stdio BBS that gives the door's stderr the caller's terminal too: the
// error that ends the call reaches the caller in a line and the sysop in
// the log file, even one the sysop turned off.
TEST(CallLogBinary, AStdioCallThatCannotStartLeavesItsReasonInTheLog) {
  struct Case {
    std::vector<std::string> args;
    bool startLogged;
  };
  const Case cases[] = {{{"--stdio"}, true}, {{"--stdio", "--no-log"}, false}};
  for (const Case& c : cases) {
    GameDirectory dir;
    fs::remove(dir.path / "DELAY.DAT");
    PtySession call(dir.path, c.args);
    EXPECT_TRUE(call.WaitFor("ERROR: Cannot read DELAY.DAT")) << call.output;
    EXPECT_EQ(call.Wait(), 1);
    EXPECT_EQ(call.output.find("no such file"), std::string::npos)
        << "the detail is the sysop's: " << call.output;
    std::string log = dir.Read("sandreavers.log");
    EXPECT_NE(log.find("node 1: call of "), std::string::npos) << log;
    EXPECT_NE(log.find(" ended with status 1: ERROR: Cannot read DELAY.DAT; " +
                       (dir.path / "DELAY.DAT").string() + ": no such file\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("on standard input and output") != std::string::npos, c.startLogged) << log;
  }
}

// A drop file that cannot be read ends the door before it starts, with
// the same stderr: that too reaches the log file.
TEST(CallLogBinary, ADropFileNotFoundOnTheCallersLineIsLogged) {
  GameDirectory dir;
  PtySession call(dir.path, {"--stdio", "--no-log", "--dropfile", "NOPE.SYS"});
  EXPECT_EQ(call.Wait(), 1) << call.output;
  std::string log = dir.Read("sandreavers.log");
  EXPECT_NE(log.find(" node 1: "), std::string::npos) << log;
  EXPECT_NE(log.find("NOPE.SYS"), std::string::npos) << log;
}

// A game directory on a read-only mount (a BBS's unit with
// ProtectSystem=strict): the caller hears the error, and the log the sysop
// named has the reason.
TEST(CallLogBinary, AReadOnlyGameDirectoryIsToldAndLogged) {
  GameDirectory dir;
  ScratchDirectory elsewhere("log");
  const fs::path log = elsewhere.path / "door.log";
  pid_t child = fork();
  if (child == 0) {
    const char* game = dir.path.c_str();
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(game, game, nullptr, MS_BIND, nullptr) != 0 ||
        mount(nullptr, game, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
      _exit(3);
    bool told = false;
    int status = -1;
    {
      PtySession call(dir.path, {"--stdio", "--log", log.string()});
      told = call.Answer("(Y/N)", "y") && call.Answer("instructions (Y/N)", "n") &&
             call.WaitForReply("ERROR: Cannot use the player file");
      status = call.Wait();
    }
    _exit(told && status == 1 ? 0 : 4);
  }
  int status = -1;
  waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 3) GTEST_SKIP() << "needs a mount namespace";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("ended with status 1: ERROR: Cannot use the player file"), std::string::npos)
      << text;
  EXPECT_NE(text.find("Read-only file system"), std::string::npos) << text;
}

}  // namespace
