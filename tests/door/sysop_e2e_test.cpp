// The sysop at the door's own terminal with a caller on a telnet socket:
// chat both ways, and a shell for the sysop that the caller cannot reach.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include "support/pty_session.h"
#include "support/real_call.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
// The sysop's shell prompts with this once it reads its first command, by
// which time the terminal is back in its normal modes.
constexpr const char* kShellPrompt = "sysop-shell> ";

// A remote call: the caller on one end of a socket pair handed to the
// door through DOOR32.SYS, the sysop on the door's pseudo-terminal.
struct SysopAndCaller {
  explicit SysopAndCaller(std::vector<std::string> extra = {}) {
    int pair[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
    caller = pair[0];
    std::ofstream(dir / "DOOR32.SYS", std::ios::binary) << Door32Sys(2, pair[1]);
    std::vector<std::string> args = {"--dropfile", (dir / "DOOR32.SYS").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    setenv("SHELL", "/bin/sh", 1);
    setenv("PS1", kShellPrompt, 1);
    sysop = std::make_unique<PtySession>(dir, args);
    close(pair[1]);
  }
  ~SysopAndCaller() {
    sysop.reset();
    close(caller);
    fs::remove_all(dir);
  }
  bool CallerSees(const std::string& text) { return ReadUntil(caller, seen, text); }
  // The sysop answers the start-up screens, which the caller sees too.
  void ToMainMenu() {
    ASSERT_TRUE(PlayToMainMenu(*sysop)) << sysop->output;
    ASSERT_TRUE(CallerSees("uit to BBS"));
  }
  void Quit() {
    WriteAll(caller, "q");
    ASSERT_TRUE(CallerSees("return to"));
    WriteAll(caller, "x");
    EXPECT_EQ(sysop->Wait(), 0);
  }

  fs::path dir = MakeGameDirectory();
  int caller = -1;
  std::string seen;  // what the caller has received
  std::unique_ptr<PtySession> sysop;
};
}  // namespace

TEST(SysopAtTheDoor, ChatsWithASocketCaller) {
  SysopAndCaller call;
  call.ToMainMenu();
  call.sysop->Send(
      "\x1b"
      "c");  // Alt-C
  ASSERT_TRUE(call.CallerSees("Hello Blade, this is the Sysop."));
  ASSERT_TRUE(call.sysop->WaitFor("ESC to End Chat Mode"));
  call.sysop->Send("hi there");
  ASSERT_TRUE(call.CallerSees("hi there"));
  WriteAll(call.caller, "hello sysop");
  ASSERT_TRUE(call.sysop->WaitFor("hello sysop"));
  call.sysop->Send("\x1b");
  ASSERT_TRUE(call.CallerSees("Sysop Chat Mode Ended."));
  call.Quit();
}

TEST(SysopAtTheDoor, StepsOutToAShellAndBack) {
  SysopAndCaller call({"--sysop-shell"});
  call.ToMainMenu();
  call.sysop->Send(
      "\x1b"
      "j");  // Alt-J
  ASSERT_TRUE(call.CallerSees("The Sysop has shelled to DOS..."));
  ASSERT_TRUE(call.sysop->WaitFor("Type <EXIT> to Return to DOOR"));
  ASSERT_TRUE(call.sysop->WaitForReply(kShellPrompt)) << call.sysop->output;
  call.sysop->Send("echo shell-$((6*7))\r");
  ASSERT_TRUE(call.sysop->WaitFor("shell-42")) << call.sysop->output;
  size_t inShell = call.sysop->output.size();
  call.sysop->Send("exit\r");
  ASSERT_TRUE(call.CallerSees("The Sysop has Returned from DOS, Thanks for Waiting!"));
  EXPECT_TRUE(call.sysop->WaitForReply("38400 BAUD"));
  EXPECT_TRUE(call.sysop->WaitForReply("Blade"));
  EXPECT_NE(call.sysop->output.find("38400 BAUD", inShell), std::string::npos);
  EXPECT_NE(call.sysop->output.find("Blade", inShell), std::string::npos)
      << "the status line is drawn again";
  call.Quit();
}

TEST(SysopAtTheDoor, TheShellIsOffUnlessAskedFor) {
  SysopAndCaller call;
  call.ToMainMenu();
  call.sysop->Send(
      "\x1b"
      "j");
  WriteAll(call.caller, "\x1bj");  // and the caller's ESC j never reaches it
  // The caller's keys ring at the menu; the sysop's Alt-C after the Alt-J
  // opens the chat only once the Alt-J has been read.
  ASSERT_TRUE(ReadUntil(call.caller, call.seen, "\a", call.seen.size()));
  call.sysop->Send(
      "\x1b"
      "c");
  ASSERT_TRUE(call.CallerSees("this is the Sysop."));
  call.sysop->Send("\x1b");
  ASSERT_TRUE(call.CallerSees("Sysop Chat Mode Ended."));
  call.Quit();
  EXPECT_EQ(call.seen.find("shelled to DOS"), std::string::npos);
  EXPECT_EQ(call.sysop->output.find("Type <EXIT>"), std::string::npos);
}
