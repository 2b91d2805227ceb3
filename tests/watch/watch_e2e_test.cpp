// The sysop watching a headless node: the door with its caller on a socket
// and no terminal of its own, and `sandreavers watch` on a pseudo-terminal
// drawing the node's local screen and typing the sysop's keys.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <memory>

#include "support/other_user.h"
#include "support/pty_session.h"
#include "support/real_call.h"
#include "support/sysop_terminal.h"
#include "term/cell_screen.h"
#include "term/cp437.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
constexpr const char* kAltC =
    "\x1b"
    "c";
constexpr const char* kAltEquals = "\x1b=";
constexpr const char* kAltJ = "\x1bj";
constexpr const char* kDetach = "\x1d";  // Ctrl-]
constexpr const char* kLeaveScreen = "\x1b[?1049l";

// A node as a modern BBS starts it: the caller on a socket handed over in
// DOOR32.SYS (node 1), no terminal, stdio on /dev/null.
struct HeadlessNode {
  explicit HeadlessNode(std::vector<std::string> extra = {}) {
    int pair[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
    caller = pair[0];
    dir.Write("DOOR32.SYS", Door32Sys(2, 3));
    std::vector<std::string> args = {"--dropfile", (dir.path / "DOOR32.SYS").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    door = std::make_unique<Process>(DoorBinary(args, dir, {{3, pair[1]}}));
    close(pair[1]);
  }
  ~HeadlessNode() { close(caller); }
  void ToMainMenu() { ASSERT_TRUE(PlayToMainMenu(caller, seen)) << seen; }
  bool CallerSees(const std::string& text) { return ReadUntil(caller, seen, text, mark); }
  // The next CallerSees looks only at what arrives from now on.
  void Mark() { mark = seen.size(); }
  // The caller's screen as UTF-8 rows, drawn from every byte it was sent.
  std::string CallerRow(int row) const {
    CellScreen screen;
    screen.Write(seen);
    return Cp437ToUtf8(screen.RowText(row));
  }
  void Quit() {
    WriteAll(caller, "q");
    ASSERT_TRUE(CallerSees("return to"));
    WriteAll(caller, "x");
    EXPECT_EQ(door->Wait(), 0);
  }
  fs::path Socket() const { return dir.path / "nodes" / "1.sock"; }
  std::unique_ptr<PtySession> Watcher() {
    return std::make_unique<PtySession>(
        dir.path, std::vector<std::string>{"watch", "--data-dir", dir.path.string(), "1"});
  }

  GameDirectory dir;
  int caller = -1;
  std::string seen;
  size_t mark = 0;
  std::unique_ptr<Process> door;
};

// Follows the watcher's output until `done` holds of its picture, for at
// most a generous while.
template <typename Done>
bool WatchUntil(PtySession& watcher, SysopTerminal& terminal, Done done) {
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (true) {
    terminal.Follow(watcher.output);
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    watcher.ReadFor(20ms);
  }
}

bool ShowsInRow(PtySession& watcher, SysopTerminal& terminal, int row, const std::string& text) {
  return WatchUntil(watcher, terminal,
                    [&] { return terminal.Row(row).find(text) != std::string::npos; });
}

// The caller's 24 rows, and the status line below them.
bool ShowsTheCallersScreen(PtySession& watcher, SysopTerminal& terminal, HeadlessNode& node) {
  return WatchUntil(watcher, terminal, [&] {
    for (int row = 1; row < CellScreen::kRows; ++row)
      if (terminal.Row(row) != node.CallerRow(row)) return false;
    return terminal.Row(CellScreen::kRows).find("Blade") != std::string::npos;
  });
}

std::string Listing(const GameDirectory& dir) {
  auto [status, said] = WatchList(dir);
  EXPECT_EQ(status, 0) << said;
  return said;
}
// A headless node at the main menu with a sysop attached.
struct WatchedNode {
  explicit WatchedNode(std::vector<std::string> extra = {}) : node(std::move(extra)) {}
  void Attach() {
    node.ToMainMenu();
    watcher = node.Watcher();
    ASSERT_TRUE(ShowsInRow(*watcher, terminal, 25, "Blade")) << terminal.Row(25);
  }
  HeadlessNode node;
  std::unique_ptr<PtySession> watcher;
  SysopTerminal terminal;
};
}  // namespace

TEST(WatchingANode, TheWatcherSeesTheCallersScreenAndFollowsItAcrossAReattach) {
  HeadlessNode node;
  node.ToMainMenu();
  auto watcher = node.Watcher();
  SysopTerminal terminal;
  ASSERT_TRUE(ShowsTheCallersScreen(*watcher, terminal, node)) << terminal.Row(21);
  // The rest of the status line may still be on its way after the name.
  EXPECT_TRUE(ShowsInRow(*watcher, terminal, 25, "38400 BAUD")) << terminal.Row(25);
  EXPECT_TRUE(ShowsInRow(*watcher, terminal, 25, " 42 min.")) << terminal.Row(25);

  // Only the changes follow, and the picture keeps up with them.
  node.Mark();
  WriteAll(node.caller, "o");
  ASSERT_TRUE(node.CallerSees("( )igh scores"));
  ASSERT_TRUE(ShowsTheCallersScreen(*watcher, terminal, node)) << terminal.Row(21);

  watcher->Send(kDetach);
  ASSERT_TRUE(watcher->WaitFor("Detached from node 1; the call goes on."));
  EXPECT_EQ(watcher->Wait(), 0);
  EXPECT_NE(watcher->output.find(kLeaveScreen), std::string::npos) << "the terminal is restored";

  // The caller plays on unwatched, and a new watcher gets today's screen.
  node.Mark();
  WriteAll(node.caller, "q");
  ASSERT_TRUE(node.CallerSees("uit to BBS"));
  auto again = node.Watcher();
  SysopTerminal fresh;
  ASSERT_TRUE(ShowsTheCallersScreen(*again, fresh, node)) << fresh.Row(21);
  node.Quit();
  ASSERT_TRUE(again->WaitFor("The call on node 1 has ended."));
  EXPECT_EQ(again->Wait(), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(node.Socket()))) << "the socket goes with the call";
}

TEST(WatchingANode, TheSysopChatsFromTheWatcher) {
  WatchedNode watched;
  ASSERT_NO_FATAL_FAILURE(watched.Attach());
  // (References, not a structured binding: the lambdas below use them.)
  HeadlessNode& node = watched.node;
  std::unique_ptr<PtySession>& watcher = watched.watcher;
  SysopTerminal& terminal = watched.terminal;
  watcher->Send(kAltC);
  ASSERT_TRUE(node.CallerSees("Hello Blade, this is the Sysop."));
  ASSERT_TRUE(WatchUntil(*watcher, terminal, [&] {
    for (int row = 1; row < CellScreen::kRows; ++row)
      if (terminal.Row(row).find("ESC to End Chat Mode") != std::string::npos) return true;
    return false;
  }));
  watcher->Send("hi there");
  ASSERT_TRUE(node.CallerSees("hi there"));
  WriteAll(node.caller, "hello sysop");
  ASSERT_TRUE(WatchUntil(*watcher, terminal, [&] {
    for (int row = 1; row < CellScreen::kRows; ++row)
      if (terminal.Row(row).find("hello sysop") != std::string::npos) return true;
    return false;
  }));
  EXPECT_NE(Listing(node.dir).find("a chat with the sysop"), std::string::npos);
  node.Mark();
  watcher->Send("\x1b");
  ASSERT_TRUE(node.CallerSees("Sysop Chat Mode Ended."));
  node.Quit();
}

// A terminal smaller than the node's screen is told so over the first row,
// and the watch goes on; grown back, it says that too, then shows the whole
// screen again.
TEST(WatchingANode, ATerminalTooSmallIsToldAndTheWatchGoesOn) {
  WatchedNode watched;
  ASSERT_NO_FATAL_FAILURE(watched.Attach());
  HeadlessNode& node = watched.node;
  PtySession& watcher = *watched.watcher;
  SysopTerminal& terminal = watched.terminal;
  watcher.Resize(20, 60);
  ASSERT_TRUE(
      ShowsInRow(watcher, terminal, 1, "Too small (60 x 20): the node's screen needs 80 x 25"))
      << terminal.Row(1);
  node.Mark();
  WriteAll(node.caller, "o");
  ASSERT_TRUE(node.CallerSees("( )igh scores")) << "the call goes on";
  EXPECT_TRUE(WatchUntil(watcher, terminal, [&] {
    for (int row = 2; row < CellScreen::kRows; ++row)
      if (terminal.Row(row) != node.CallerRow(row)) return false;
    return true;
  })) << "the watch goes on under the notice";

  watcher.Resize(25, 80);
  EXPECT_TRUE(
      ShowsInRow(watcher, terminal, 1, "The terminal is 80 x 25: the node's whole screen shows"))
      << terminal.Row(1);
  EXPECT_TRUE(ShowsTheCallersScreen(watcher, terminal, node)) << terminal.Row(1);
  node.Mark();
  WriteAll(node.caller, "q");
  ASSERT_TRUE(node.CallerSees("uit to BBS"));
  node.Quit();
}

// Alt-= from the watcher gives the caller a minute; Alt-J never opens the
// shell from a watcher, even on a node whose sysop allowed it.
TEST(WatchingANode, TheSysopKeysWorkButTheShellIsNeverOffered) {
  WatchedNode watched({"--sysop-shell"});
  ASSERT_NO_FATAL_FAILURE(watched.Attach());
  auto& [node, watcher, terminal] = watched;
  ASSERT_TRUE(ShowsInRow(*watcher, terminal, 25, " 42 min."));
  watcher->Send(kAltJ);
  watcher->Send(kAltEquals);
  ASSERT_TRUE(ShowsInRow(*watcher, terminal, 25, " 43 min.")) << terminal.Row(25);
  EXPECT_NE(Listing(node.dir).find("43"), std::string::npos);
  node.Quit();
  EXPECT_EQ(node.seen.find("shelled to DOS"), std::string::npos);
}

TEST(WatchingANode, TheListSaysWhoPlaysAndWhat) {
  HeadlessNode node;
  node.ToMainMenu();
  std::string list = Listing(node.dir);
  EXPECT_NE(list.find("   1  Blade"), std::string::npos) << list;
  EXPECT_NE(list.find("the main menu"), std::string::npos) << list;
  node.Mark();
  WriteAll(node.caller, "s");
  ASSERT_TRUE(node.CallerSees("Video poker"));
  EXPECT_NE(Listing(node.dir).find("the saloon"), std::string::npos);
  node.door->Signal(SIGTERM);  // a BBS's hang-up
  node.door->Wait();
  EXPECT_FALSE(fs::exists(fs::symlink_status(node.Socket())));
  EXPECT_NE(Listing(node.dir).find("No node is in use"), std::string::npos);
}

TEST(WatchingANode, ASignalEndsTheWatchAndRestoresTheTerminal) {
  WatchedNode watched;
  ASSERT_NO_FATAL_FAILURE(watched.Attach());
  auto& [node, watcher, terminal] = watched;
  kill(watcher->Pid(), SIGTERM);
  EXPECT_EQ(watcher->Wait(), 128 + SIGTERM);
  EXPECT_NE(watcher->output.find(kLeaveScreen), std::string::npos);
  node.Mark();
  WriteAll(node.caller, "o");
  ASSERT_TRUE(node.CallerSees("( )igh scores")) << "the call goes on";
  node.Mark();
  WriteAll(node.caller, "q");
  ASSERT_TRUE(node.CallerSees("uit to BBS"));
  node.Quit();
}

TEST(WatchingANode, AnotherUserCannotWatch) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the watcher as another user";
  HeadlessNode node;
  node.ToMainMenu();
  fs::permissions(node.dir.path, fs::perms::all);
  // The socket itself keeps the other user out, or nodes/ does. Either way
  // the watcher says why and how, and never that no node is in use.
  struct Case {
    int nodesMode;
    fs::path refused;
  } cases[] = {{0755, node.Socket()}, {0700, node.dir.path / "nodes"}};
  for (const Case& c : cases) {
    fs::permissions(node.dir.path / "nodes", static_cast<fs::perms>(c.nodesMode));
    auto [status, said] =
        RunProgram({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                    SANDREAVERS_BINARY, "watch", "--data-dir", node.dir.path.string()},
                   node.dir);
    EXPECT_EQ(status, 1) << said;
    EXPECT_NE(said.find(c.refused.string() +
                        ": permission denied: watch as the door's user, e.g. sudo -u root\n"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("No node is in use"), std::string::npos) << said;
    EXPECT_EQ(said.find("Blade"), std::string::npos) << said;
  }
  fs::permissions(node.dir.path / "nodes", static_cast<fs::perms>(0770));
  node.Quit();
}

namespace {
// A listening socket at `path`; the descriptor, or -1.
int ListenAt(const fs::path& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, 8) != 0)
    return -1;
  return fd;
}
}  // namespace

// Sockets in nodes/ that are no node's: a group member's, and one of the
// sysop's own user that no node's process listens on. Each is named, never
// listed as a player nor attached, and nothing of the sysop's reaches it.
TEST(WatchingANode, ASocketThatIsNoNodeIsNamedAndNeverWatched) {
  if (!CanActAsOthers()) GTEST_SKIP() << "needs root to act as another user";
  HeadlessNode node;
  node.ToMainMenu();
  const fs::path& game = node.dir.path;
  fs::permissions(game, static_cast<fs::perms>(0770));
  fs::permissions(game / "nodes", static_cast<fs::perms>(02770));
  struct stat nodes {};
  ASSERT_EQ(stat((game / "nodes").c_str(), &nodes), 0);
  AsAccount member(GroupMember(nodes.st_gid), [&] { return ListenAt(game / "nodes/2.sock") >= 0; });
  ASSERT_TRUE(member.Ready());
  UniqueFd unclaimed{ListenAt(game / "nodes/3.sock")};
  ASSERT_TRUE(unclaimed);
  const std::string refusals[] = {"node 2: nodes/2.sock belongs to nobody; not a node",
                                  "node 3: nodes/3.sock is answered by process " +
                                      std::to_string(getpid()) +
                                      ", but no call holds node 3; not a node"};

  std::string list = Listing(node.dir);
  EXPECT_NE(list.find("   1  Blade"), std::string::npos) << list;
  for (const std::string& refusal : refusals)
    EXPECT_NE(list.find(refusal), std::string::npos) << list;
  EXPECT_EQ(list.find("   2  "), std::string::npos) << list;
  EXPECT_EQ(list.find("   3  "), std::string::npos) << list;
  for (int number : {2, 3}) {
    PtySession watcher(game, {"watch", "--data-dir", game.string(), std::to_string(number)});
    watcher.Send("sysop's keys");
    EXPECT_EQ(watcher.Wait(), 1);
    EXPECT_NE(watcher.output.find("sandreavers watch: " + refusals[number - 2]), std::string::npos)
        << watcher.output;
  }
  // The watchers connected to the unclaimed one and left without a byte.
  fcntl(unclaimed.Get(), F_SETFL, O_NONBLOCK);
  int connections = 0;
  for (UniqueFd peer; (peer = UniqueFd{accept(unclaimed.Get(), nullptr, nullptr)});) {
    ++connections;
    char byte;
    EXPECT_EQ(recv(peer.Get(), &byte, 1, 0), 0);
  }
  EXPECT_EQ(connections, 2) << "the list and the attach";
  node.Quit();
}

// A node whose door has a terminal of its own goes on drawing there while a
// watcher looks in, and the sysop's keys work from either side.
TEST(WatchingANode, ANodeAtItsOwnTerminalDrawsThereToo) {
  GameDirectory dir;
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  dir.Write("DOOR32.SYS", Door32Sys(2, pair[1]));  // the door inherits it
  auto local = std::make_unique<PtySession>(
      dir.path, std::vector<std::string>{"--dropfile", (dir.path / "DOOR32.SYS").string()});
  close(pair[1]);
  int caller = pair[0];
  std::string seen;
  ASSERT_TRUE(PlayToMainMenu(caller, seen)) << seen;
  PtySession watcher(dir.path, {"watch", "--data-dir", dir.path.string(), "1"});
  SysopTerminal terminal;
  ASSERT_TRUE(ShowsInRow(watcher, terminal, 25, "38400 BAUD")) << terminal.Row(25);

  local->Send(kAltC);  // at the node's own keyboard
  ASSERT_TRUE(ReadUntil(caller, seen, "this is the Sysop.", seen.size()));
  ASSERT_TRUE(local->WaitForReply("ESC to End Chat Mode"));
  ASSERT_TRUE(WatchUntil(watcher, terminal, [&] {
    for (int row = 1; row < CellScreen::kRows; ++row)
      if (terminal.Row(row).find("ESC to End Chat Mode") != std::string::npos) return true;
    return false;
  }));
  watcher.Send("from afar");
  ASSERT_TRUE(ReadUntil(caller, seen, "from afar", seen.size()));
  ASSERT_TRUE(local->WaitForReply("from afar")) << "the node's terminal shows it as well";
  local->Send("\x1b");
  ASSERT_TRUE(ReadUntil(caller, seen, "Sysop Chat Mode Ended.", seen.size()));
  WriteAll(caller, "q");
  ASSERT_TRUE(ReadUntil(caller, seen, "return to", seen.size()));
  WriteAll(caller, "x");
  EXPECT_EQ(local->Wait(), 0);
  EXPECT_TRUE(watcher.WaitFor("The call on node 1 has ended."));
  close(caller);
}
