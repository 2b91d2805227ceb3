// "sandreavers serve" with real callers: Debian's rlogin client on
// pseudo-terminals, and sockets that speak RLogin (or fail to) by hand.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "store/game_data.h"
#include "support/game_server.h"
#include "support/pty_session.h"
#include "support/real_call.h"
#include "support/scratch_directory.h"
#include "support/slow_openings.h"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

constexpr const char* kRlogin = "/usr/bin/rsh-redone-rlogin";

std::set<std::string> NamesIn(const std::string& gameDat) {
  std::set<std::string> names;
  for (const PlayerRecord& record : GameData(gameDat).Records()) names.insert(record.name);
  return names;
}

std::filesystem::path FdPath(int pid, int fd) {
  return "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
}

// What the process's descriptors lead to ("socket:[1234]", a path).
std::set<std::string> OpenFiles(int pid) {
  std::set<std::string> files;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
    files.insert(std::filesystem::read_symlink(entry.path()).string());
  return files;
}

// Quits from the main menu: the save, then any key back to the BBS.
void Quit(int caller, std::string& seen) {
  WriteAll(caller, "q");
  ASSERT_TRUE(ReadUntil(caller, seen, "return to ", seen.size()));
  WriteAll(caller, " ");
}

struct ServerTest : ::testing::Test {
  void TearDown() override {
    for (int fd : callers)
      if (fd >= 0) close(fd);
  }
  int Call(int port, const std::string& name, const std::string& terminal = "ansi/38400",
           const char* from = nullptr) {
    return callers.emplace_back(RloginCall(port, name, terminal, from));
  }
  GameDirectory dir;
  std::vector<int> callers;
};

TEST_F(ServerTest, SixteenRloginCallersPlayAtOnceAndTheSeventeenthHearsAllNodesAreBusy) {
  if (access(kRlogin, X_OK) != 0)
    GTEST_SKIP() << kRlogin << " is missing: apt-get install rsh-redone-client";
  GameServer server(dir);
  std::vector<std::unique_ptr<PtySession>> players;
  std::set<std::string> names;
  for (int i = 1; i <= 16; ++i) {
    std::string name = "Rlogin Caller" + std::to_string(i);
    names.insert(name);
    players.push_back(std::make_unique<PtySession>(
        dir.path,
        std::vector<std::string>{"-l", name, "-p", std::to_string(server.rloginPort), "127.0.0.1"},
        kRlogin));
  }
  for (auto& player : players) {
    if (!PlayToMainMenu(*player) && player->Wait(1s) >= 0 &&
        player->output.find("(Y/N)") == std::string::npos)
      GTEST_SKIP() << "rlogin cannot run here: " << player->output;
    ASSERT_TRUE(player->WaitFor("uit to BBS", 30s)) << player->output;
  }

  int busy = Call(server.rloginPort, "Latecomer");
  std::string seen;
  EXPECT_TRUE(ClosedByPeer(busy, seen));
  EXPECT_EQ(seen, "\0All nodes are busy; please call again later.\r\n"s);

  for (auto& player : players) {
    player->Send("q");
    ASSERT_TRUE(player->WaitForReply("return to ", 30s)) << player->output;
    player->Send(" ");
  }
  for (auto& player : players) EXPECT_EQ(player->Wait(30s), 0) << player->output;
  EXPECT_EQ(NamesIn(dir.Read("GAME.DAT")), names);
  EXPECT_TRUE(server.WaitForLog("): exit 0 after", 16)) << server.Log();
  EXPECT_TRUE(server.WaitForLog("\"Latecomer\" (RLogin, ansi): all 16 nodes busy"));
  for (int node = 1; node <= 16; ++node)
    EXPECT_TRUE(std::filesystem::exists(dir.path / "nodes" / std::to_string(node) / "DOOR32.SYS"));
}

TEST_F(ServerTest, TheNodeHasTheCallersSocketAndNothingElseOfTheServer) {
  GameServer server(dir, {"--rlogin", "0"});  // a second listener the node must not hold
  int caller = Call(server.rloginPort, "Ann \"Axe\" Lee\x01");
  std::string seen;
  ASSERT_TRUE(ReadUntil(caller, seen, "(Y/N)"));
  EXPECT_EQ(seen[0], '\0');
  // A second caller still opening while the first one's node starts.
  int opening = callers.emplace_back(ConnectTo(server.rloginPort));
  WriteAll(opening, "\0bbs"s);
  std::vector<int> nodes = server.NodePids();
  ASSERT_EQ(nodes.size(), 1u);
  // Whatever the node opens of its own, it shares nothing with the server:
  // not its listeners, not the connection still opening.
  std::set<std::string> serverHolds = OpenFiles(server.process.pid);
  std::set<std::string> nodeHolds = OpenFiles(nodes[0]);
  for (const std::string& held : nodeHolds) {
    if (held.rfind("socket:", 0) != 0) continue;
    EXPECT_FALSE(serverHolds.contains(held)) << held;
  }
  EXPECT_EQ(std::filesystem::read_symlink(FdPath(nodes[0], 3)).string().rfind("socket:", 0), 0u);

  ASSERT_TRUE(PlayToMainMenu(caller, seen));
  Quit(caller, seen);
  ReadToEnd(caller, seen);
  // The name as the door makes any caller's name safe: quotes become
  // apostrophes, control bytes go.
  EXPECT_EQ(NamesIn(dir.Read("GAME.DAT")), std::set<std::string>{"Ann 'Axe' Lee"});
}

// A burst of callers from one address, each sending its whole handshake at
// once, is served while nodes are free, whether the handshake comes with
// the connection or in a packet just after it: a connection is not counted
// against its network's openings for the moment before its first bytes.
TEST_F(ServerTest, ABurstOfCallersFromOneAddressAllReachTheirFirstScreen) {
  constexpr int kCallers = 128;
  GameServer server(dir, {"--nodes", "255"});
  std::vector<int> burst(kCallers, -1);
  std::vector<std::thread> connecting;
  for (int i = 0; i < kCallers; ++i)
    connecting.emplace_back([&, i] {
      std::string name = "Burst" + std::to_string(i);
      if (i % 2 == 0) {
        burst[i] = RloginCall(server.rloginPort, name);
        return;
      }
      burst[i] = ConnectTo(server.rloginPort);
      std::this_thread::sleep_for(30ms);
      WriteAll(burst[i], "\0bbs\0"s + name + "\0ansi/38400\0"s);
    });
  for (std::thread& thread : connecting) thread.join();
  callers.insert(callers.end(), burst.begin(), burst.end());
  for (int i = 0; i < kCallers; ++i) {
    std::string seen;
    EXPECT_TRUE(ReadUntil(burst[i], seen, "(Y/N)")) << "caller " << i << " saw: " << seen;
  }
  EXPECT_EQ(server.Log().find("opening"), std::string::npos) << server.Log();
}

// Openings that never finish cannot keep a caller out: 16 from the BBS's
// own address, 64 from its neighbours (one network with it: four openings
// between them), and four from each of 16 other networks, enough to fill
// the openings of every address at once.
TEST_F(ServerTest, OpeningsThatNeverFinishKeepNoCallerOut) {
  GameServer server(dir);
  SlowOpenings hogs(server.rloginPort, HogAddresses());
  // Once the server has closed some of them, the openings are full.
  for (auto guard = std::chrono::steady_clock::now() + 30s;
       hogs.ClosedByTheServer() < 1000 && std::chrono::steady_clock::now() < guard;)
    std::this_thread::sleep_for(10ms);
  ASSERT_GE(hogs.ClosedByTheServer(), 1000);

  std::chrono::milliseconds slowest{0};
  for (int i = 1; i <= 5; ++i) {
    auto began = std::chrono::steady_clock::now();
    int caller = Call(server.rloginPort, "Blade" + std::to_string(i));
    std::string seen;
    EXPECT_TRUE(ReadUntil(caller, seen, "(Y/N)")) << "caller " << i << " saw: " << seen;
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - began);
    slowest = std::max(slowest, took);
    EXPECT_LT(took, 10s);  // a guard, not a goal: the benchmarks time calls
    close(caller);
    callers.back() = -1;
  }
  RecordProperty("slowest_first_screen_ms", static_cast<int>(slowest.count()));
  std::printf("slowest first screen among the hogs: %lld ms\n",
              static_cast<long long>(slowest.count()));
}

// A caller whose handshake comes a few bytes at a time keeps its place
// while connections that send a start and stop fill every opening,
// renewing themselves as fast as they are closed: those are the ones closed
// for room.
TEST_F(ServerTest, ACallerWhoseHandshakeComesSlowlyOutlastsFullOpenings) {
  GameServer server(dir);
  int caller = callers.emplace_back(ConnectTo(server.rloginPort, "127.200.0.1"));
  const std::string handshake = "\0bbs\0Slowpoke\0ansi/38400\0"s;
  auto sendSlowly = [&](size_t from, size_t to, std::chrono::milliseconds gap) {
    for (size_t i = from; i < to; ++i) {
      WriteAll(caller, handshake.substr(i, 1));
      std::this_thread::sleep_for(gap);
    }
  };
  sendSlowly(0, 3, 50ms);  // read as pieces, even by a server slow to take the connection
  std::vector<std::string> networks;  // 68 of them, 4 to a network: more than the openings
  for (int network = 1; network <= 17; ++network)
    networks.resize(networks.size() + 4, "127." + std::to_string(network) + ".0.1");
  SlowOpenings hogs(server.rloginPort, networks);
  for (auto guard = std::chrono::steady_clock::now() + 30s;
       hogs.ClosedByTheServer() < 20 && std::chrono::steady_clock::now() < guard;)
    std::this_thread::sleep_for(1ms);
  ASSERT_GE(hogs.ClosedByTheServer(), 20);

  sendSlowly(3, handshake.size(), 10ms);
  std::string seen;
  EXPECT_TRUE(ReadUntil(caller, seen, "(Y/N)")) << seen << server.Log();
}

// The same within one network: of its four openings, the one closed is the
// one quiet the longest of those that sent their start in one piece, though
// it sent the most, and not one that sent in pieces, though quieter still.
TEST_F(ServerTest, AFullNetworkOfOpeningsClosesTheOneQuietTheLongest) {
  GameServer server(dir);
  std::vector<int> opening;
  for (int i = 0; i < 4; ++i) opening.push_back(callers.emplace_back(ConnectTo(server.rloginPort)));
  const std::pair<int, std::string> pieces[] = {
      {0, "\0b"s}, {0, "bs"s}, {1, "\0bbs\0S"s}, {2, "\0"s}, {3, "\0"s}};
  for (const auto& [which, bytes] : pieces) {
    WriteAll(opening[which], bytes);
    std::this_thread::sleep_for(50ms);
  }
  // A newcomer taken before the server has had a turn to read them all is
  // turned away instead; the next one makes room.
  for (auto guard = std::chrono::steady_clock::now() + 30s;
       server.Log().find("closed to make room") == std::string::npos &&
       std::chrono::steady_clock::now() < guard;) {
    callers.emplace_back(ConnectTo(server.rloginPort, "127.0.0.9"));
    std::this_thread::sleep_for(20ms);
  }
  std::string seen;
  EXPECT_TRUE(ClosedByPeer(opening[1], seen));
  EXPECT_EQ(seen, "Too many calls are opening; please call again later.\r\n");
  for (size_t i : {0, 2, 3}) {
    pollfd state{opening[i], POLLIN, 0};
    EXPECT_EQ(poll(&state, 1, 0), 0) << "opening " << i << " was closed";
  }
  EXPECT_TRUE(server.WaitForLog("127.0.0.1: closed to make room, quiet for ")) << server.Log();
  EXPECT_TRUE(server.WaitForLog(" ms (6 of its bytes taken in 1 read)")) << server.Log();
}

// The server reads the handshake and not a byte more: a key sent in the same
// packet is the game's (here the yes to its first question).
TEST_F(ServerTest, AKeySentWithTheHandshakeReachesTheGame) {
  GameServer server(dir);
  int caller = callers.emplace_back(ConnectTo(server.rloginPort));
  WriteAll(caller, "\0bbs\0Blade\0ansi/38400\0y"s);
  std::string seen;
  EXPECT_TRUE(ReadUntil(caller, seen, "instructions (Y/N)")) << seen;
}

TEST_F(ServerTest, ABadConnectionClosesOnlyItself) {
  GameServer server(dir, {"--allow", "127.0.0.1/32"});
  int slow = callers.emplace_back(ConnectTo(server.rloginPort));
  WriteAll(slow, "\0bbs\0Slo"s);
  int refused = callers.emplace_back(ConnectTo(server.rloginPort, "127.0.0.2"));
  int flood = callers.emplace_back(ConnectTo(server.rloginPort));
  std::thread flooding([flood] {
    std::string tenMegabytes = "\0bbs\0"s + std::string(10 << 20, 'x');
    for (size_t sent = 0; sent < tenMegabytes.size();) {
      ssize_t n = send(flood, tenMegabytes.data() + sent, tenMegabytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
  });

  // Meanwhile a good caller plays.
  int good = Call(server.rloginPort, "Blade");
  std::string seen;
  ASSERT_TRUE(PlayToMainMenu(good, seen));

  std::string refusedSaw, floodSaw, slowSaw;
  EXPECT_TRUE(ClosedByPeer(refused, refusedSaw));
  EXPECT_EQ(refusedSaw, "This game takes no calls from your address.\r\n");
  flooding.join();
  EXPECT_TRUE(ClosedByPeer(flood, floodSaw));
  EXPECT_EQ(floodSaw, "");
  EXPECT_TRUE(ClosedByPeer(slow, slowSaw));
  EXPECT_EQ(slowSaw, "");
  EXPECT_TRUE(server.WaitForLog("refused 127.0.0.2: not in the allow list")) << server.Log();
  EXPECT_TRUE(server.WaitForLog("127.0.0.1: closed, a field longer than 256 bytes"));
  EXPECT_TRUE(server.WaitForLog("127.0.0.1: closed, no call within 5 s"));

  // The good call went on through all of it.
  Quit(good, seen);
  ReadToEnd(good, seen);
  EXPECT_EQ(NamesIn(dir.Read("GAME.DAT")), std::set<std::string>{"Blade"});
  EXPECT_TRUE(server.WaitForLog("\"Blade\" (RLogin, ansi): exit 0"));
}

TEST_F(ServerTest, AFloodOfRefusedConnectionsIsCountedNotLoggedALineEach) {
  GameServer server(dir, {"--allow", "127.0.0.1/32"});
  for (int i = 0; i < 200; ++i) {
    int refused = ConnectTo(server.rloginPort, "127.0.0.2");
    std::string seen;
    EXPECT_TRUE(ClosedByPeer(refused, seen));
    close(refused);
  }
  int good = Call(server.rloginPort, "Blade");
  std::string seen;
  ASSERT_TRUE(PlayToMainMenu(good, seen));
  std::string log = server.Log();
  int lines = 0;
  for (size_t at = log.find("refused"); at != std::string::npos; at = log.find("refused", at + 1))
    ++lines;
  EXPECT_GT(lines, 0);
  EXPECT_LE(lines, 20) << log;
}

// A call the server cannot give a node hears why in one line, after the
// handshake's NUL, and the connection closes.
TEST_F(ServerTest, ACallWithoutANodeIsToldWhyInOneLine) {
  const char* cannotStart = "The game cannot start just now; please call again later.";
  struct Case {
    std::vector<std::string> options;
    std::function<void(const GameDirectory&)> prepare;  // none: a first call holds a node
    const char* line;
    const char* logged;
  } cases[] = {
      {{"--per-address", "1"},
       nullptr,
       "Too many calls from your address; please call again later.",
       "\"Second\" (RLogin, ansi): already 1 calls from this address"},
      {{"--nodes", "1"},
       nullptr,
       "All nodes are busy; please call again later.",
       "\"Second\" (RLogin, ansi): all 1 nodes busy"},
      // (--shared: a server that must lock nodes/server.lock would not start at all)
      {{"--shared"},
       [](const GameDirectory& game) { game.Write("nodes", "not a directory"); },
       cannotStart,
       "\"Second\" (RLogin, ansi): cannot start: "},
      {{"--nodes", "1"},
       [&](const GameDirectory& game) {
         std::filesystem::create_directory(game.path / "nodes");
         game.Write("nodes/1", "not a directory");
       },
       cannotStart,
       "\"Second\" (RLogin, ansi): cannot start: no free node can be used"},
  };
  for (const Case& c : cases) {
    GameDirectory scratch;
    if (c.prepare) c.prepare(scratch);
    GameServer server(scratch, c.options);
    std::string seen;
    if (!c.prepare) {
      int first = Call(server.rloginPort, "First");
      ASSERT_TRUE(ReadUntil(first, seen, "(Y/N)"));
    }
    int second = Call(server.rloginPort, "Second");
    std::string told;
    EXPECT_TRUE(ClosedByPeer(second, told));
    EXPECT_EQ(told, "\0"s + c.line + "\r\n");
    EXPECT_TRUE(server.WaitForLog(c.logged)) << server.Log();
  }
}

// The node's drop file is the server's own: a link put in its place is
// removed, never written through to what it points at.
TEST_F(ServerTest, ALinkInPlaceOfTheDropFileIsReplacedNotFollowed) {
  dir.Write("precious", "kept\n");
  std::filesystem::create_directories(dir.path / "nodes" / "1");
  std::filesystem::create_symlink(dir.path / "precious", dir.path / "nodes" / "1" / "DOOR32.SYS");
  GameServer server(dir);
  int caller = Call(server.rloginPort, "Blade");
  std::string seen;
  ASSERT_TRUE(PlayToMainMenu(caller, seen)) << seen;
  EXPECT_EQ(dir.Read("precious"), "kept\n");
  EXPECT_FALSE(std::filesystem::is_symlink(dir.path / "nodes" / "1" / "DOOR32.SYS"));
  Quit(caller, seen);
}

TEST_F(ServerTest, TheLogLineOfACallEndsWithWhatTheDoorSaid) {
  std::filesystem::remove(dir.path / "DELAY.DAT");
  GameServer server(dir);
  int caller = Call(server.rloginPort, "Blade");
  std::string seen;
  ReadToEnd(caller, seen);
  EXPECT_TRUE(server.WaitForLog("\"Blade\" (RLogin, ansi): exit 1 after")) << server.Log();
  EXPECT_TRUE(server.WaitForLog("; the door said: ")) << server.Log();
  EXPECT_NE(server.Log().find("DELAY.DAT"), std::string::npos) << server.Log();
}

// Whatever a caller puts in its handshake, the log holds one line per
// event, each with its own stamp, and no byte that a terminal would obey.
TEST_F(ServerTest, NoCallerCanForgeALineOfTheLogOrReachTheSysopsTerminal) {
  GameServer server(dir);
  const std::string forged = "2026-01-01 00:00:00 node 9 127.0.0.1 \"Root\" (RLogin): exit 0";
  struct Case {
    std::string name, terminal, logged;
  } cases[] = {
      {"Blade", "ansi\r\n" + forged + "\r\n/38400",
       "(RLogin, ansi\\r\\n2026-01-01 00:00:00 node 9"},
      {"Blade\n" + forged, "ansi/38400", "\"Blade2026-01-01 00:00:00 node 9"},
      {"Csi\x9b"
       "2J\xc2\x9b"
       "1m",
       "\x1b]0;owned\x07/38400", "\"Csi\\x9b2J\\xc2\\x9b1m\""},
  };
  for (const Case& c : cases) {
    int caller = Call(server.rloginPort, c.name, c.terminal);
    std::string seen;
    ASSERT_TRUE(ReadUntil(caller, seen, "\x1b")) << seen;  // the node is drawing
    close(caller);
    callers.back() = -1;
    EXPECT_TRUE(server.WaitForLog(c.logged)) << server.Log();
  }
  EXPECT_TRUE(server.WaitForLog("(RLogin, \\x1b]0;owned\\x07): ")) << server.Log();
  ASSERT_TRUE(server.WaitForLog(": exit ", 3)) << server.Log();
  std::string log = server.Log();
  std::regex stamp("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} .*");
  std::istringstream lines(log);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    EXPECT_TRUE(std::regex_match(line, stamp)) << line;
    EXPECT_EQ(line.find("2026-01-01"), line.find("2026-01-01", 1)) << line;  // never at the start
    for (char c : line) EXPECT_TRUE(c >= ' ' && c < 0x7f) << static_cast<int>(c) << " in " << line;
  }
  EXPECT_EQ(count, 4) << log;  // the start and three calls
}

TEST_F(ServerTest, SighupReopensTheLog) {
  GameServer server(dir);
  std::filesystem::rename(dir.path / "server.log", dir.path / "server.log.1");
  server.process.Signal(SIGHUP);
  // The signal has been handled once the server answers a call after it.
  int caller = Call(server.rloginPort, "Blade");
  std::string seen;
  ASSERT_TRUE(ReadUntil(caller, seen, "(Y/N)"));
  close(caller);
  callers.back() = -1;
  EXPECT_TRUE(server.WaitForLog("\"Blade\" (RLogin, ansi): exit 0")) << server.Log();
  EXPECT_NE(dir.Read("server.log.1").find("serving RLogin"), std::string::npos);
}

TEST_F(ServerTest, SigtermHangsUpEveryNodeAndLeavesGameDatWhole) {
  GameServer server(dir);
  std::string seen;
  int first = Call(server.rloginPort, "Blade");
  ASSERT_TRUE(PlayToMainMenu(first, seen));
  Quit(first, seen);
  ReadToEnd(first, seen);
  std::string saved = dir.Read("GAME.DAT");
  ASSERT_EQ(NamesIn(saved), std::set<std::string>{"Blade"});

  std::vector<std::string> screens(4);
  for (int i = 0; i < 4; ++i) {
    Call(server.rloginPort, i == 0 ? "Blade" : "Player" + std::to_string(i));
    ASSERT_TRUE(PlayToMainMenu(callers.back(), screens[i]));
  }
  server.process.Signal(SIGTERM);
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(ClosedByPeer(callers[callers.size() - 4 + i], screens[i]));
  EXPECT_EQ(server.process.Wait(), 0);
  // Every line is still a whole record: Blade's as saved, the new players'
  // as their logins wrote them.
  GameData after(dir.Read("GAME.DAT"));
  for (const GameData::Line& line : after.Lines()) EXPECT_TRUE(line.record) << line.text;
  EXPECT_EQ(after.Lines().at(0).text, saved.substr(0, saved.find('\r')));
  EXPECT_EQ(NamesIn(dir.Read("GAME.DAT")),
            (std::set<std::string>{"Blade", "Player1", "Player2", "Player3"}));
  std::string log = server.Log();
  EXPECT_NE(log.find("stopping: hanging up 4 nodes"), std::string::npos) << log;
  EXPECT_NE(log.find("stopped"), std::string::npos) << log;
  EXPECT_TRUE(server.WaitForLog("after", 5));
}

// A node that does not end on SIGTERM (here: stopped) is killed ten
// seconds later, and the server still ends.
TEST_F(ServerTest, SigtermEndsTheServerEvenWithAHungNode) {
  GameServer server(dir);
  int caller = Call(server.rloginPort, "Blade");
  std::string seen;
  ASSERT_TRUE(ReadUntil(caller, seen, "(Y/N)"));
  std::vector<int> nodes = server.NodePids();
  ASSERT_EQ(nodes.size(), 1u);
  kill(nodes[0], SIGSTOP);
  server.process.Signal(SIGTERM);
  EXPECT_EQ(server.process.Wait(std::chrono::seconds(60)), 0);
  EXPECT_NE(server.Log().find("\"Blade\" (RLogin, ansi): killed by SIGKILL (9)"), std::string::npos)
      << server.Log();
  EXPECT_TRUE(ClosedByPeer(caller, seen));
}

// A listener on every IPv6 address takes IPv4 callers too; the allow list
// and the log know them by their IPv4 address.
TEST_F(ServerTest, AnIpv4CallerOnAnIpv6ListenerIsTheIpv4Address) {
  GameServer server(dir, {"--rlogin", "[::]:0"});
  std::smatch port;
  std::string log = server.Log();
  if (!std::regex_search(log, port, std::regex("RLogin on \\[::\\]:([0-9]+)")))
    GTEST_SKIP() << "no IPv6 here: " << log;
  int caller = Call(std::stoi(port[1]), "Blade");
  std::string seen;
  ASSERT_TRUE(ReadUntil(caller, seen, "(Y/N)"));
  close(caller);
  callers.back() = -1;
  EXPECT_TRUE(server.WaitForLog("node 1 127.0.0.1 bbs \"Blade\" (RLogin, ansi): exit 0"))
      << server.Log();
}

// An IPv4-mapped range takes the IPv4 callers it covers; a range that
// takes everyone is the sysop's to choose, but the log says so.
TEST_F(ServerTest, TheAllowListTakesMappedRangesAndWarnsOfOneThatTakesEveryone) {
  {
    GameServer server(dir, {"--allow", "::ffff:127.0.0.1/128"});
    int caller = Call(server.rloginPort, "Blade");
    std::string seen;
    EXPECT_TRUE(ReadUntil(caller, seen, "(Y/N)")) << server.Log();
    int stranger = Call(server.rloginPort, "Mallory", "ansi/38400", "127.0.0.2");
    EXPECT_TRUE(ClosedByPeer(stranger, seen));
    EXPECT_TRUE(server.WaitForLog("refused 127.0.0.2: not in the allow list")) << server.Log();
    EXPECT_EQ(server.Log().find("warning"), std::string::npos) << server.Log();
  }
  GameDirectory open;
  GameServer server(open, {"--allow", "0.0.0.0/0", "--allow", "::/0"});
  EXPECT_TRUE(server.WaitForLog("warning: --allow 0.0.0.0/0 takes calls from every IPv4 address"))
      << server.Log();
  EXPECT_TRUE(server.WaitForLog("warning: --allow ::/0 takes calls from every address"));
}

TEST(Server, ListensWhereToldOrSaysWhyNot) {
  GameDirectory dir;
  Listener taken;
  Process server({SANDREAVERS_BINARY, "serve", "--rlogin", std::to_string(taken.port), "--data-dir",
                  dir.path.string(), "--log", (dir.path / "server.log").string()},
                 dir.path, {});
  EXPECT_EQ(server.Wait(), 1);
  EXPECT_NE(dir.Read("server.log").find("cannot listen on 127.0.0.1:" + std::to_string(taken.port)),
            std::string::npos)
      << dir.Read("server.log");
}

}  // namespace
