// Node numbers with the real binary: two servers on one game directory, a
// server restarted while its nodes play on, a BBS's nodes beside a
// server's, a number whose files are unfit, and another account that
// locks whatever it can open in nodes/.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "store/game_data.h"
#include "support/game_server.h"
#include "support/other_user.h"
#include "support/pty_session.h"
#include "support/real_call.h"

namespace fs = std::filesystem;

namespace {

struct Caller {
  explicit Caller(std::string name = {}) : name(std::move(name)) {}
  std::string name;
  int fd = -1;
  std::string seen;
  ~Caller() {
    if (fd >= 0) close(fd);
  }
};

// To the main menu, where a new warrior has been greeted by name.
void PlayAs(Caller& caller) {
  ASSERT_TRUE(PlayToMainMenu(caller.fd, caller.seen)) << caller.seen;
  EXPECT_NE(caller.seen.find("Welcome " + caller.name + " good luck!"), std::string::npos)
      << caller.name << " was greeted as another:\n"
      << caller.seen;
}

// Quits from the main menu: the save, then any key back to the BBS.
void Quit(Caller& caller) {
  WriteAll(caller.fd, "q");
  ASSERT_TRUE(ReadUntil(caller.fd, caller.seen, "return to ", caller.seen.size()));
  WriteAll(caller.fd, " ");
  ReadToEnd(caller.fd, caller.seen);
}

std::set<std::string> NamesIn(const std::string& gameDat) {
  std::set<std::string> names;
  for (const PlayerRecord& record : GameData(gameDat).Records()) names.insert(record.name);
  return names;
}

std::string Listing(const GameDirectory& dir) {
  auto [status, said] = WatchList(dir);
  EXPECT_EQ(status, 0) << said;
  return said;
}

// A door a BBS starts on node `node` for "Blade", on a socket; its stderr
// (the BBS's log) on `log`.
struct BbsNode {
  BbsNode(const GameDirectory& dir, int node) {
    int pair[2], errors[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
    EXPECT_EQ(pipe(errors), 0);
    caller = pair[0];
    log = errors[0];
    std::string drop = Door32Sys(2, 3);
    drop.replace(drop.rfind("1\r\n"), 3, std::to_string(node) + "\r\n");
    fs::path file = dir.path / ("bbs-node" + std::to_string(node)) / "DOOR32.SYS";
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << drop;
    door.emplace(DoorBinary({"--dropfile", file.string()}, dir, {{3, pair[1]}, {2, errors[1]}}));
    close(pair[1]);
    close(errors[1]);
  }
  ~BbsNode() {
    close(caller);
    close(log);
  }
  int caller, log;
  std::optional<Process> door;
};

constexpr int kPairs = 30;  // pairs of simultaneous calls, one to each server
constexpr int kPairsAtOnce = 5;

TEST(NodeNumbers, TwoServersOnOneDirectoryGiveEveryCallerItsOwnWarrior) {
  GameDirectory dir;
  GameServer first(dir);
  auto [status, said] = RunProgram(
      {SANDREAVERS_BINARY, "serve", "--rlogin", "0", "--data-dir", dir.path.string()}, dir);
  EXPECT_EQ(status, 1);
  EXPECT_NE(said.find(dir.path.string() + " is served already by another server (process " +
                      std::to_string(first.process.pid) +
                      "); give --shared to serve it from this one too"),
            std::string::npos)
      << said;

  GameServer second(dir, {"--shared"}, false, "second.log");
  std::set<std::string> names;
  for (int round = 0; round < kPairs / kPairsAtOnce; ++round) {
    std::vector<Caller> callers(2 * kPairsAtOnce);
    for (size_t i = 0; i < callers.size(); ++i) {
      Caller& caller = callers[i];
      caller.name = (i % 2 ? "Beta" : "Alpha") + std::to_string(round * kPairsAtOnce + i / 2);
      caller.fd = RloginCall((i % 2 ? second : first).rloginPort, caller.name);
      names.insert(caller.name);
    }
    for (Caller& caller : callers) ASSERT_NO_FATAL_FAILURE(PlayAs(caller));
    for (Caller& caller : callers) ASSERT_NO_FATAL_FAILURE(Quit(caller));
  }
  EXPECT_EQ(NamesIn(dir.Read("GAME.DAT")), names);
}

// A server killed with SIGKILL leaves its nodes playing; the one started in
// its place gives new callers other numbers, and watch lists them all.
TEST(NodeNumbers, ARestartedServerLeavesItsOrphansNumber) {
  GameDirectory dir;
  Caller orphan{"Blade"}, next{"Sword"};
  {
    GameServer killed(dir);
    orphan.fd = RloginCall(killed.rloginPort, orphan.name);
    ASSERT_NO_FATAL_FAILURE(PlayAs(orphan));
    killed.process.Signal(SIGKILL);
    killed.process.Wait();
  }
  GameServer restarted(dir, {}, false, "restarted.log");
  next.fd = RloginCall(restarted.rloginPort, next.name);
  ASSERT_NO_FATAL_FAILURE(PlayAs(next));
  std::string list = Listing(dir);
  EXPECT_NE(list.find("   1  Blade"), std::string::npos) << list;
  EXPECT_NE(list.find("   2  Sword"), std::string::npos) << list;
  ASSERT_NO_FATAL_FAILURE(Quit(orphan));
  ASSERT_NO_FATAL_FAILURE(Quit(next));
  EXPECT_TRUE(restarted.WaitForLog("node 2 127.0.0.1 bbs \"Sword\"")) << restarted.Log();
  EXPECT_EQ(NamesIn(dir.Read("GAME.DAT")), (std::set<std::string>{"Blade", "Sword"}));
}

// --first-node leaves the BBS its numbers; a door a BBS starts on a number
// a live call holds tells its caller, the sysop and the log, and ends.
TEST(NodeNumbers, ABbsAndAServerShareADirectoryAndNeitherTakesTheOthersNumber) {
  GameDirectory dir;
  BbsNode bbs(dir, 1);
  std::string bbsSeen;
  ASSERT_TRUE(PlayToMainMenu(bbs.caller, bbsSeen)) << bbsSeen;
  GameServer server(dir, {"--first-node", "2"});
  Caller called{"Sword"};
  called.fd = RloginCall(server.rloginPort, called.name);
  ASSERT_NO_FATAL_FAILURE(PlayAs(called));
  std::string list = Listing(dir);
  EXPECT_NE(list.find("   1  Blade"), std::string::npos) << list;
  EXPECT_NE(list.find("   2  Sword"), std::string::npos) << list;

  for (int held : {1, 2}) {
    BbsNode late(dir, held);
    std::string toldCaller, toldLog;
    ReadToEnd(late.caller, toldCaller);
    EXPECT_EQ(late.door->Wait(), 1);
    ReadToEnd(late.log, toldLog);
    const std::string refusal = "Node " + std::to_string(held) + " is in use by another call";
    EXPECT_NE(toldCaller.find(refusal + "; please call again later.\r\n"), std::string::npos)
        << toldCaller;
    EXPECT_NE(toldLog.find(refusal), std::string::npos) << toldLog;
    if (held == 1) {
      EXPECT_NE(toldLog.find("another call holds this node (process " +
                             std::to_string(bbs.door->pid) + ")"),
                std::string::npos)
          << toldLog;
    }
  }
  ASSERT_NO_FATAL_FAILURE(Quit(called));
}

// A number whose directory cannot be used is passed over with a line in
// the log; the caller plays on the next.
TEST(NodeNumbers, ANodeDirectoryThatCannotBeUsedIsPassedOver) {
  GameDirectory dir;
  fs::create_directory(dir.path / "nodes");
  dir.Write("nodes/1", "not a directory");
  int expected = 2;
  if (CanActAsOthers()) {
    fs::create_directory_symlink(dir.path, dir.path / "nodes" / "2");
    ASSERT_EQ(lchown((dir.path / "nodes" / "2").c_str(), kNobody.uid, kNobody.gid), 0);
    expected = 3;
  }
  GameServer server(dir);
  Caller caller{"Blade"};
  caller.fd = RloginCall(server.rloginPort, caller.name);
  ASSERT_NO_FATAL_FAILURE(PlayAs(caller));
  EXPECT_TRUE(server.WaitForLog("node 1 passed over: " + (dir.path / "nodes" / "1").string() +
                                ": not a directory"))
      << server.Log();
  if (expected == 3) {
    EXPECT_TRUE(server.WaitForLog("node 2 passed over: " + (dir.path / "nodes" / "2").string() +
                                  " is a link owned by nobody; not followed"))
        << server.Log();
  }
  EXPECT_NE(Listing(dir).find("   " + std::to_string(expected) + "  Blade"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.path / "DOOR32.SYS")) << "nothing written through the link";
  ASSERT_NO_FATAL_FAILURE(Quit(caller));
}

// nodes/ as an older install left it, readable by everyone, with a drop
// file in it: another account locks all it can open there (flock and
// fcntl), and the nodes play on. What the nodes make there then is no
// one else's to open.
TEST(NodeNumbers, AnotherAccountsLocksInTheNodesFolderDelayNoNode) {
  if (!CanActAsOthers()) GTEST_SKIP() << "needs root to act as another user";
  GameDirectory dir;
  ASSERT_EQ(chmod(dir.path.c_str(), 02775), 0);
  fs::path nodes = dir.path / "nodes", drop = nodes / "1" / "DOOR32.SYS";
  fs::create_directories(nodes / "1");
  dir.Write("nodes/1/DOOR32.SYS", "an old caller's drop file\r\n");
  for (const fs::path& path : {nodes, nodes / "1", drop})
    ASSERT_EQ(chmod(path.c_str(), path == drop ? 0644 : 0755), 0);
  AsAccount nobody(kNobody, [&] {
    for (const fs::path& path : {nodes, nodes / "1", drop}) {
      int fd = open(path.c_str(), O_RDONLY);
      struct flock shared {};
      shared.l_type = F_RDLCK;
      if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0 ||
          (path == drop && fcntl(fd, F_SETLK, &shared) != 0))
        return false;
    }
    return true;
  });
  ASSERT_TRUE(nobody.Ready()) << "nobody holds its locks";

  GameServer server(dir);
  std::vector<Caller> callers(3);
  for (size_t i = 0; i < callers.size(); ++i) {
    callers[i].name = "Player" + std::to_string(i + 1);
    callers[i].fd = RloginCall(server.rloginPort, callers[i].name);
  }
  for (Caller& caller : callers) ASSERT_NO_FATAL_FAILURE(PlayAs(caller));
  BbsNode bbs(dir, 9);
  std::string bbsSeen;
  EXPECT_TRUE(PlayToMainMenu(bbs.caller, bbsSeen)) << bbsSeen;

  auto mode = [](const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  };
  EXPECT_EQ(mode(nodes), 0750u);
  EXPECT_EQ(mode(nodes / "1"), 0700u);
  EXPECT_EQ(mode(drop), 0600u);
  EXPECT_EQ(mode(nodes / "1.lock"), 0660u);
  EXPECT_EQ(mode(nodes / "server.lock"), 0660u);
  EXPECT_EQ(mode(nodes / "9.lock"), 0660u);
  for (Caller& caller : callers) ASSERT_NO_FATAL_FAILURE(Quit(caller));
}

}  // namespace

namespace {
// How long `run` takes.
template <typename Run>
std::chrono::milliseconds Timed(Run run) {
  auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start);
}
constexpr auto kGuard = std::chrono::seconds(10);  // far beyond a node that answers at once
}  // namespace

// A node whose door is stopped (SIGSTOP, or busy in the sysop's shell)
// takes no connections, and its socket's queue fills: the sysop's watches
// and checks say it does not answer, and no other node's start waits on it.
TEST(NodeNumbers, ANodeThatStopsAnsweringHoldsNobodyElse) {
  GameDirectory dir;
  BbsNode stopped(dir, 1);
  std::string stoppedSeen;
  ASSERT_TRUE(PlayToMainMenu(stopped.caller, stoppedSeen)) << stoppedSeen;
  stopped.door->Signal(SIGSTOP);
  struct Resume {
    BbsNode& node;
    ~Resume() { node.door->Signal(SIGCONT); }
  } resume{stopped};

  for (int attempt = 0; attempt < 12; ++attempt) {
    SCOPED_TRACE(attempt);
    const bool attach = attempt % 2 == 1;
    std::string said;
    int status = 0;
    auto took = Timed([&] {
      if (attach) {
        PtySession watcher(dir.path, {"watch", "--data-dir", dir.path.string(), "1"});
        status = watcher.Wait(kGuard);
        said = watcher.output;
      } else {
        std::tie(status, said) = WatchList(dir);
      }
    });
    EXPECT_LT(took, kGuard);
    EXPECT_EQ(status, attach ? 1 : 0) << said;
    EXPECT_NE(said.find("node 1: the node does not answer"), std::string::npos) << said;
  }

  std::string check;
  auto took = Timed([&] {
    auto [status, said] = RunProgram(
        {SANDREAVERS_BINARY, "--check", "--dropfile", (dir.path / "bbs-node1/DOOR32.SYS").string()},
        dir);
    check = said;
  });
  EXPECT_LT(took, kGuard);
  EXPECT_NE(check.find("node 1 is held by a running call"), std::string::npos) << check;

  took = Timed([&] {
    BbsNode again(dir, 1);
    EXPECT_EQ(again.door->Wait(kGuard), 1) << "refused: the number is held";
  });
  EXPECT_LT(took, kGuard);

  BbsNode seventh(dir, 7);
  std::string seventhSeen;
  took = Timed([&] { EXPECT_TRUE(ReadUntil(seventh.caller, seventhSeen, "\x1b[")); });
  EXPECT_LT(took, kGuard);

  GameServer server(dir);
  Caller called{"Sword"};
  called.fd = RloginCall(server.rloginPort, called.name);
  ASSERT_NO_FATAL_FAILURE(PlayAs(called));
  ASSERT_NO_FATAL_FAILURE(Quit(called));
}
