// Whole calls through the real binary with real peers on its line.
#include "support/real_call.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <regex>

#include "term/caller_encoder.h"
#include "term/cell_screen.h"

namespace {

const std::string kMainMenu = "( )uit to BBS";
const std::string kReturnPrompt = "Press a key to return to  BBS";
const std::string kDorinfoCom1 =
    "BBS\r\nSYSOP\r\n\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nSAM\r\nSPADE\r\n"
    "CITY\r\n1\r\n30\r\n60\r\n";

// Whether the terminal output, played onto a screen, ever showed `text` in
// the row (terminal-only modes such as the alternate screen are skipped).
bool RowEverRead(const std::string& output, int row, const std::string& text) {
  std::string plain = std::regex_replace(output, std::regex("\x1b\\[\\?[0-9;]*[hl]"), "");
  CellScreen screen;
  for (char byte : plain) {
    screen.Write(static_cast<uint8_t>(byte));
    if (screen.RowText(row).find(text) != std::string::npos) return true;
  }
  return false;
}

// Runs the door to its end; its exit status and what it wrote to stderr.
std::pair<int, std::string> RunForErrors(const std::vector<std::string>& args,
                                         const GameDirectory& dir) {
  int errors[2];
  if (pipe(errors) != 0) return {-1, "no pipe"};
  Process door = DoorBinary(args, dir, {{2, errors[1]}});
  close(errors[1]);
  std::string said;
  ReadToEnd(errors[0], said);
  close(errors[0]);
  return {door.Wait(), said};
}

// The caller at the main menu quits and presses the last key.
void QuitFromTheMainMenu(int caller, std::string& seen) {
  ASSERT_TRUE(PlayToMainMenu(caller, seen)) << seen;
  WriteAll(caller, "q");
  ASSERT_TRUE(ReadUntil(caller, seen, kReturnPrompt)) << seen;
  WriteAll(caller, "x");
}

TEST(RealCall, TelnetClientOnTheSocketOfDoor32) {
  GameDirectory dir;
  dir.Write("DOOR32.SYS", Door32Sys(2, 3));
  Listener listener;
  PtyPair terminal;  // the telnet client's terminal
  Process telnet({"/usr/bin/telnet", "127.0.0.1", std::to_string(listener.port)}, dir.path,
                 {{0, terminal.slave}, {1, terminal.slave}, {2, terminal.slave}});
  int socket = listener.Accept();
  ASSERT_GE(socket, 0);
  // Nobody has negotiated with this client: the door must offer its options.
  Process door =
      DoorBinary({"--telnet", "-D", (dir.path / "DOOR32.SYS").string()}, dir, {{3, socket}});
  close(socket);

  std::string seen;
  QuitFromTheMainMenu(terminal.master, seen);
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_EQ(seen.find('\xff'), std::string::npos);  // the client took the telnet talk
  EXPECT_NE(dir.Read("GAME.DAT").find("\"Blade\""), std::string::npos);
}

// Started elsewhere, with the game's files in a directory of their own.
TEST(RealCall, ConnectsToThePortTheBbsOpened) {
  GameDirectory dir;
  dir.Write("dorinfo1.def", kDorinfoCom1);
  Listener listener;
  Process door({SANDREAVERS_BINARY, "-D", (dir.path / "dorinfo1.def").string(), "--connect",
                std::to_string(listener.port), "--data-dir", dir.path.string()},
               "/", {});
  int caller = listener.Accept();
  ASSERT_GE(caller, 0);
  std::string seen;
  QuitFromTheMainMenu(caller, seen);
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_EQ(seen.find('\xff'), std::string::npos);  // plain bytes, no telnet
  EXPECT_NE(dir.Read("GAME.DAT").find("\"Sam Spade\""), std::string::npos);
  close(caller);
}

// The BBS made a pseudo-terminal, left it cooked, and put the caller on the
// door's stdio: keys arrive one by one only once the door makes it raw.
TEST(RealCall, CallerOnACookedPseudoTerminal) {
  struct Case {
    const char* what;
    const char* file;
    std::string text;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"DOOR32.SYS type 2, handle -1", "DOOR32.SYS", Door32Sys(2, -1), {}},
      {"DOOR32.SYS type 0", "DOOR32.SYS", Door32Sys(0, -1), {}},
      {"classic COM1", "DORINFO1.DEF", kDorinfoCom1, {}},
      {"--stdio", "DORINFO1.DEF", kDorinfoCom1, {"--stdio"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameDirectory dir;
    dir.Write(c.file, c.text);
    PtyPair line;
    std::vector<std::string> args = c.options;
    // A bare drop-file path is named as a BBS names it, from the door's own
    // directory: its family is read from the whole path, and a scratch
    // directory's random name may hold "SF" or "CALLINF".
    if (args.empty())
      args.push_back(c.file);
    else
      args.insert(args.end(), {"-D", (dir.path / c.file).string()});
    Process door = DoorBinary(args, dir, {{0, line.slave}, {1, line.slave}, {2, line.slave}});
    std::string seen;
    ASSERT_TRUE(PlayToMainMenu(line.master, seen)) << seen;
    // What would be the sysop's Alt-X and Alt-J on a terminal is only the
    // caller's typing here: the menu rings, and stands as it was.
    for (const char* altKey : {"\x1bx", "\x1bj"}) {
      WriteAll(line.master, altKey);
      std::string again;
      ASSERT_TRUE(ReadUntil(line.master, again, "\a")) << altKey;
    }
    WriteAll(line.master, "q");
    ASSERT_TRUE(ReadUntil(line.master, seen, kReturnPrompt)) << seen;
    WriteAll(line.master, "x");
    EXPECT_EQ(door.Wait(), 0);
    // The caller never sees the sysop's status line.
    EXPECT_EQ(seen.find("Local Mode"), std::string::npos);
    EXPECT_EQ(seen.find("Returning to BBS"), std::string::npos);
    termios after;
    ASSERT_EQ(tcgetattr(line.slave, &after), 0);
    EXPECT_TRUE(after.c_lflag & ICANON) << "the terminal is handed back cooked";
    EXPECT_TRUE(after.c_lflag & ECHO);
    EXPECT_FALSE(fcntl(line.slave, F_GETFL) & O_NONBLOCK) << "and blocking, as it was";
  }
}

TEST(RealCall, SerialLineThroughAPseudoTerminalPair) {
  GameDirectory dir;
  dir.Write("DORINFO1.DEF", kDorinfoCom1);
  PtyPair line;
  Process door =
      DoorBinary({"-D", (dir.path / "DORINFO1.DEF").string(), "--tty", line.slaveName}, dir, {});
  std::string seen;
  QuitFromTheMainMenu(line.master, seen);
  EXPECT_EQ(door.Wait(), 0);

  // DOOR32.SYS of type 1 hands the open device down as its handle.
  dir.Write("DOOR32.SYS", Door32Sys(1, 3));
  PtyPair handed;
  Process byHandle = DoorBinary({"-D", "DOOR32.SYS"}, dir, {{3, handed.slave}});
  close(handed.slave);
  handed.slave = -1;
  std::string viaHandle;
  QuitFromTheMainMenu(handed.master, viaHandle);
  EXPECT_EQ(byHandle.Wait(), 0);

  // The modem hangs up mid-call: the door ends the call by itself.
  PtyPair dropped;
  Process second =
      DoorBinary({"-D", (dir.path / "DORINFO1.DEF").string(), "--tty", dropped.slaveName}, dir, {});
  std::string before;
  ASSERT_TRUE(PlayToMainMenu(dropped.master, before));
  close(dropped.slave);
  close(dropped.master);
  dropped.master = dropped.slave = -1;
  EXPECT_EQ(second.Wait(), 0);
}

TEST(RealCall, TheSysopsKeysComeFromTheDoorsOwnTerminal) {
  GameDirectory dir;
  dir.Write("DOOR32.SYS", Door32Sys(2, 3));
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  PtyPair sysop;
  Process door = DoorBinary({"-D", "DOOR32.SYS"}, dir,
                            {{0, sysop.slave}, {1, sysop.slave}, {2, sysop.slave}, {3, pair[1]}});
  close(pair[1]);
  std::string caller;
  ASSERT_TRUE(PlayToMainMenu(pair[0], caller));
  WriteAll(pair[0], "\x1bx");  // from the caller it is no sysop key
  std::string again;
  ASSERT_TRUE(ReadUntil(pair[0], again, "\a"));
  WriteAll(sysop.master, "\x1bx");  // Alt-X: back to the BBS
  ReadToEnd(pair[0], caller);
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_TRUE(caller.ends_with("\x1b[0m"));
  close(pair[0]);
}

// The caller's side closes in the middle of a screen: the sysop's screen
// says so, the door ends on its own, and the saved players are untouched.
TEST(RealCall, PeerClosingMidScreen) {
  GameDirectory dir;
  dir.Write("DOOR32.SYS", Door32Sys(2, 3));
  const std::string saved =
      "\"Dusty Rider\",0,0,100,20,20,0,0,0\r\n\"Blade\",1,2,5000,30,36,3,27,2\r\n";
  dir.Write("GAME.DAT", saved);

  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  PtyPair sysop;
  Process door = DoorBinary({"-D", "DOOR32.SYS"}, dir,
                            {{0, sysop.slave}, {1, sysop.slave}, {2, sysop.slave}, {3, pair[1]}});
  close(pair[1]);
  close(sysop.slave);
  sysop.slave = -1;
  std::string caller;
  ASSERT_TRUE(ReadUntil(pair[0], caller, "\x1b["));  // the screen has begun
  close(pair[0]);
  std::string local;
  ReadToEnd(sysop.master, local);
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_TRUE(RowEverRead(local, 25, "No Carrier, Communication Lost.")) << local;
  EXPECT_EQ(dir.Read("GAME.DAT"), saved);
}

TEST(RealCall, HangupAndTerminateSignalsEndTheCallLikeALostCarrier) {
  for (int signal : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    GameDirectory dir;
    dir.Write("DOOR32.SYS", Door32Sys(2, 3));
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    Process door = DoorBinary({"-D", "DOOR32.SYS"}, dir, {{3, pair[1]}});
    close(pair[1]);
    std::string seen;
    ASSERT_TRUE(PlayToMainMenu(pair[0], seen));
    door.Signal(signal);
    ReadToEnd(pair[0], seen);
    EXPECT_EQ(door.Wait(), 0);
    EXPECT_TRUE(seen.ends_with("\x1b[0m")) << "the caller's colours are reset on the way out";
    close(pair[0]);
  }
}

TEST(RealCall, ALinkThatCannotBeHadIsNamedToTheSysop) {
  struct Case {
    std::vector<std::string> options;
    const char* detail;
    std::string door32;  // a DOOR32.SYS to call with instead of the options
    bool serial = false;
  };
  const Case cases[] = {
      {{"--tty", "/dev/no-such-modem"}, "/dev/no-such-modem: No such file or directory", "", true},
      {{}, "DOOR32.SYS names a serial line but no open handle", Door32Sys(1, -1), true},
      {{"--socket", "7"}, "descriptor 7: Bad file descriptor", ""},
      {{"--socket", "0"}, "descriptor 0: Socket operation on non-socket", ""},
      // A socket handle that is no open socket is no caller on stdio.
      {{}, "descriptor 7: Bad file descriptor", Door32Sys(2, 7)},
      {{}, "descriptor 0: Socket operation on non-socket", Door32Sys(2, 0)},
  };
  const std::string fossil = "Needs a Revision 5 Fossil Communication Driver to Operate.";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail);
    GameDirectory dir;
    dir.Write("DORINFO1.DEF", kDorinfoCom1);
    dir.Write("DOOR32.SYS", c.door32);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-D", c.door32.empty() ? "DORINFO1.DEF" : "DOOR32.SYS"});
    auto [status, said] = RunForErrors(args, dir);
    EXPECT_EQ(status, 1);
    EXPECT_NE(said.find(std::string("ERROR: ") + c.detail), std::string::npos) << said;
    // The serial driver's line follows the reason, and only for a serial line.
    size_t driverLine = said.find(fossil);
    if (c.serial) {
      ASSERT_NE(driverLine, std::string::npos) << said;
      EXPECT_GT(driverLine, said.find(c.detail)) << said;
    } else {
      EXPECT_EQ(driverLine, std::string::npos) << said;
    }
  }
}

// A caller on stdio is hung up on by closing the door's side: the BBS's end
// sees the line closed while the door is still in the hang-up's pause.
TEST(RealCall, AHangUpOnStdioClosesTheDoorsSide) {
  GameDirectory dir;
  std::string noTimeLeft = Door32Sys(0, -1);
  noTimeLeft.replace(noTimeLeft.find("\r\n42\r\n"), 6, "\r\n0\r\n");
  dir.Write("DOOR32.SYS", noTimeLeft);
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  Process door = DoorBinary({"-D", "DOOR32.SYS"}, dir, {{0, pair[1]}, {1, pair[1]}});
  close(pair[1]);
  std::string seen;
  ReadToEnd(pair[0], seen);
  EXPECT_NE(seen.find("Time Limit Exceeded"), std::string::npos) << seen;
  EXPECT_TRUE(door.Running()) << "the line closed before the door's own end";
  EXPECT_EQ(door.Wait(), 0);
  close(pair[0]);
}

// BBSDEV.DRP named by the environment puts the caller on stdio and its
// time of logoff, already past here, is the call's limit.
TEST(RealCall, BbsdevDrpFromTheEnvironmentSetsTheLinkAndTheTimeLimit) {
  GameDirectory dir;
  dir.Write("BBSDEV.DRP",
            "1.0\r\nstdio\r\n\r\nSam\r\nkey\r\n80\r\n25\r\nY\r\nN\r\n\r\n"
            "2000-01-01T00:00:00Z\r\nIBM437\r\nen\r\nBBS\r\nBoard\r\nSysop\r\n10\r\n1\r\nN\r\n");
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  setenv("BBSDEV_DRP", (dir.path / "BBSDEV.DRP").c_str(), 1);
  Process door = DoorBinary({"--data-dir", dir.path.string()}, dir, {{0, pair[1]}, {1, pair[1]}});
  unsetenv("BBSDEV_DRP");
  close(pair[1]);
  std::string seen;
  ReadToEnd(pair[0], seen);
  EXPECT_NE(seen.find("Time Limit Exceeded"), std::string::npos) << seen;
  EXPECT_EQ(door.Wait(), 0);
  close(pair[0]);
}

TEST(RealCall, AMissingDropFileEndsAtOnce) {
  GameDirectory dir;
  auto [status, said] = RunForErrors({"nodes/door.sys"}, dir);
  EXPECT_EQ(status, 1);
  EXPECT_NE(said.find("\nERROR: NODES/DOOR.SYS not found or BBS type not recognized\n"),
            std::string::npos)
      << said;
  EXPECT_FALSE(std::filesystem::exists(dir.path / "GAME.DAT"));
}

TEST(RealCall, APathOfNoFamilySaysSoAndBbsdevDrpIsFoundThroughTheEnvironment) {
  GameDirectory dir;
  dir.Write("CALLER.TXT", "Somebody\r\n");
  auto [status, said] = RunForErrors({"CALLER.TXT"}, dir);
  EXPECT_EQ(status, 1);
  EXPECT_NE(said.find("CALLER.TXT: its name matches no drop-file family (DORINFO*.DEF"),
            std::string::npos)
      << said;
  EXPECT_EQ(said.find("needs a terminal"), std::string::npos) << said;

  // A broken BBSDEV.DRP named by the environment is refused by its line.
  dir.Write("call.drp", "1.0\r\nserial\r\n");
  setenv("BBSDEV_DRP", (dir.path / "call.drp").c_str(), 1);
  auto [bbsdevStatus, bbsdevSaid] = RunForErrors({}, dir);
  unsetenv("BBSDEV_DRP");
  EXPECT_EQ(bbsdevStatus, 1);
  EXPECT_NE(bbsdevSaid.find("call.drp: line 2 (communications type): \"serial\""),
            std::string::npos)
      << bbsdevSaid;
}

// Under a BBS that runs the door on a pseudo-terminal, stdio is the caller's:
// the sysop's message for a missing drop file never reaches it. With the
// caller elsewhere, the door's own terminal is the sysop's screen.
TEST(RealCall, AMissingDropFileIsToldToTheSysopNeverTheCaller) {
  GameDirectory dir;
  PtyPair caller;
  Process onPty =
      DoorBinary({"DOOR.SYS"}, dir, {{0, caller.slave}, {1, caller.slave}, {2, caller.slave}});
  close(caller.slave);
  caller.slave = -1;
  std::string callerSaw;
  ReadToEnd(caller.master, callerSaw);
  EXPECT_EQ(onPty.Wait(), 1);
  EXPECT_EQ(callerSaw.find("not found"), std::string::npos) << callerSaw;

  PtyPair sysop;
  int errors[2];
  ASSERT_EQ(pipe(errors), 0);
  Process onSocket = DoorBinary({"--socket", "3", "-D", "DOOR32.SYS"}, dir,
                                {{0, sysop.slave}, {1, sysop.slave}, {2, errors[1]}});
  close(errors[1]);
  close(sysop.slave);
  sysop.slave = -1;
  std::string sysopSaw, said;
  ReadToEnd(sysop.master, sysopSaw);
  ReadToEnd(errors[0], said);
  close(errors[0]);
  EXPECT_EQ(onSocket.Wait(), 1);
  EXPECT_TRUE(RowEverRead(sysopSaw, 2, "ERROR: DOOR32.SYS not found or BBS type not recognized"))
      << sysopSaw;
  EXPECT_EQ(said, "");
}

}  // namespace

// The caller's line carries only what changes the caller's screen, and the
// screen it draws is the one that every byte as written draws.
TEST(RealCall, TheEncodedLineDrawsWhatTheExactOutputDraws) {
  std::string line[2];
  for (bool exact : {false, true}) {
    GameDirectory dir;
    dir.Write("DOOR32.SYS", Door32Sys(2, 3));
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    std::vector<std::string> args = {"-D", "DOOR32.SYS"};
    if (exact) args.push_back("--exact-output");
    Process door = DoorBinary(args, dir, {{3, pair[1]}});
    close(pair[1]);
    std::string& seen = line[exact];
    QuitFromTheMainMenu(pair[0], seen);
    ReadToEnd(pair[0], seen);
    EXPECT_EQ(door.Wait(), 0);
    close(pair[0]);
  }
  // Up to the last prompt: after it the door clears the screen.
  size_t encodedEnd = line[0].find(kReturnPrompt), exactEnd = line[1].find(kReturnPrompt);
  ASSERT_NE(encodedEnd, std::string::npos);
  ASSERT_NE(exactEnd, std::string::npos);
  CellScreen encoded, exact;
  encoded.Write(line[0].substr(0, encodedEnd + kReturnPrompt.size()));
  exact.Write(line[1].substr(0, exactEnd + kReturnPrompt.size()));
  for (int row = 1; row <= 24; ++row)
    for (int col = 1; col <= 80; ++col)
      ASSERT_TRUE(LooksAlike(exact.At(row, col), encoded.At(row, col))) << row << ", " << col;
  EXPECT_EQ(exact.RowText(20).substr(0, kReturnPrompt.size()), kReturnPrompt);
  EXPECT_LT(line[0].size(), line[1].size() * 8 / 10) << "a fifth fewer bytes at the least";
  EXPECT_EQ(line[0].find('\f'), std::string::npos);
}
