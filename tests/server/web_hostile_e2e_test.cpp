// Browsers that do what no page does: stop reading while the game sends,
// ping and do nothing else, close their sending half. Each call ends by the
// rules of any line, the relay between browser and node holds a bounded
// amount meanwhile, and it ends promptly after the node even while a send
// to the browser is stuck.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/web_relay.h"
#include "support/game_server.h"
#include "support/hostile_call.h"
#include "support/real_call.h"
#include "support/web_call.h"
#include "support/web_socket.h"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using Steady = std::chrono::steady_clock;

// What the rules call prompt, on a loaded machine.
constexpr auto kPromptly = 30s;
// The door's own rule: a line that takes nothing for a minute has lost its
// caller.
constexpr auto kLostLine = 60s;
// A browser's window once it has stopped reading.
constexpr int kSmallWindow = 4096;
// The most the relay may grow beyond what it held when the call began,
// and, in a build without the sanitizers (SANDREAVERS_RELEASE_DOOR), the
// most it may hold at all.
constexpr double kRelayGrowthLimitMb = 8;
constexpr double kRelayLimitMb = 8;

std::string CommandLine(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The server's relays: its children running the server's own command line
// (a node runs the door's).
std::vector<pid_t> Relays(const GameServer& server) {
  std::vector<pid_t> relays;
  const std::string own = CommandLine(server.process.pid);
  for (pid_t pid : server.NodePids())
    if (CommandLine(pid) == own) relays.push_back(pid);
  return relays;
}

// Gone, or ended and not yet reaped.
bool Ended(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(file, text);
  size_t paren = text.rfind(')');
  return paren == std::string::npos || text.compare(paren, 3, ") Z") == 0;
}

// Waits up to `limit` for `pid` to end, keeping the most memory it held.
bool WaitForEnd(pid_t pid, Steady::duration limit, double& peakMb) {
  for (auto deadline = Steady::now() + limit; Steady::now() < deadline;) {
    if (Usage now = UsageOf(pid); now.peakRssMb > peakMb) peakMb = now.peakRssMb;
    if (Ended(pid)) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

bool Waited(Steady::duration limit, const std::function<bool()>& done) {
  for (auto deadline = Steady::now() + limit; Steady::now() < deadline;) {
    if (done()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return done();
}

// What the server's end of the browser's connection holds unsent, as
// the system lists its sockets.
size_t HeldForBrowser(int webPort, int socket) {
  sockaddr_in browser{};
  socklen_t length = sizeof browser;
  getsockname(socket, reinterpret_cast<sockaddr*>(&browser), &length);
  char local[32], remote[32];
  std::snprintf(local, sizeof local, "0100007F:%04X", webPort);
  std::snprintf(remote, sizeof remote, "0100007F:%04X", ntohs(browser.sin_port));
  std::ifstream table("/proc/net/tcp");
  for (std::string line; std::getline(table, line);) {
    std::istringstream fields(line);
    std::string slot, from, to, state, queues;
    fields >> slot >> from >> to >> state >> queues;
    if (from == local && to == remote) return std::stoul(queues.substr(0, queues.find(':')), 0, 16);
  }
  return 0;
}

// Keys that each draw a screen: the closed section and the main menu in
// turn.
void TypeKey(WebCall& call, int& key) {
  WriteAll(call.fd(), key++ % 2 ? "z" : "b");
  std::this_thread::sleep_for(5ms);
}

// The browser stops reading and asks for screen after screen until the
// server's end of its connection is full: the relay's send is stuck, the
// node's line is backing up, and what the connection holds grows no more
// while the keys go on.
bool StopReading(const GameServer& server, WebCall& call) {
  call.StopReading();
  size_t held = 0;
  const auto start = Steady::now();
  auto grew = start;
  for (int key = 0; held < static_cast<size_t>(kWebSendBuffer) || Steady::now() - grew < 2s;) {
    if (Steady::now() - start > kLostLine) return false;
    TypeKey(call, key);
    if (size_t now = HeldForBrowser(server.webPort, call.Socket()); now > held) {
      held = now;
      grew = Steady::now();
    }
  }
  return true;
}

// A call logged in to a new account and at the main menu, and its relay
// (the one that was not there before).
struct PlayingCall {
  PlayingCall(const GameServer& server, const std::string& name)
      : before(Relays(server)), call(server.webPort, "", {}, kSmallWindow) {
    EXPECT_TRUE(LogInNewAccount(call.fd(), seen, name)) << seen;
    EXPECT_TRUE(PlayToMainMenu(call.fd(), seen)) << seen;
    for (pid_t pid : Relays(server))
      if (std::find(before.begin(), before.end(), pid) == before.end()) relay = pid;
    startMb = UsageOf(relay).peakRssMb;
  }
  std::vector<pid_t> before;
  WebCall call;
  std::string seen;
  pid_t relay = -1;
  double startMb = 0;
};

void ExpectBounded(const char* what, double startMb, double peakMb) {
  std::printf("%s: the relay's peak %.1f MB (%.1f MB when the call began)\n", what, peakMb,
              startMb);
  EXPECT_LT(peakMb - startMb, kRelayGrowthLimitMb);
  if (std::getenv("SANDREAVERS_RELEASE_DOOR")) {
    EXPECT_LT(peakMb, kRelayLimitMb);
  }
}

// The node's line backs up to the door, which ends a call whose line takes
// nothing for a minute (the browser types all along, so nothing else can
// end it); the relay follows it, and the server plays other calls all the
// while.
TEST(HostileBrowsers, OneThatStopsReadingEndsItsNodeAndFreesTheSlot) {
  GameDirectory dir;
  GameServer server(dir, {"--web", "0", "--nodes", "2"});
  PlayingCall stalled(server, "stone");
  ASSERT_GT(stalled.relay, 0);
  ASSERT_TRUE(StopReading(server, stalled.call)) << "the browser's connection never filled";
  std::atomic<bool> typing{true};
  std::thread typist([&] {
    for (int key = 0; typing;) TypeKey(stalled.call, key);
  });
  {
    PlayingCall other(server, "reed");
    EXPECT_NE(other.seen.find("\xe2\x95"), std::string::npos) << other.seen;
  }
  double peakMb = 0;
  EXPECT_TRUE(WaitForEnd(stalled.relay, kLostLine + kPromptly, peakMb))
      << "the relay outlived the node";
  typing = false;
  typist.join();
  EXPECT_TRUE(server.WaitForLog("direct \"Stone\" (web): ")) << server.Log();
  EXPECT_TRUE(Waited(kPromptly, [&] { return server.NodePids().empty(); }))
      << "a node or a relay is left";
  ExpectBounded("a browser that stops reading", stalled.startMb, peakMb);
}

// SIGTERM hangs up the node, and its relay ends although its last send to
// the browser never completes.
TEST(HostileBrowsers, OneThatStopsReadingIsHungUpBySigterm) {
  GameDirectory dir;
  GameServer server(dir, {"--web", "0"});
  PlayingCall stalled(server, "stone");
  ASSERT_GT(stalled.relay, 0);
  ASSERT_TRUE(StopReading(server, stalled.call)) << "the browser's connection never filled";
  server.process.Signal(SIGTERM);
  double peakMb = 0;
  EXPECT_TRUE(WaitForEnd(stalled.relay, kPromptly, peakMb)) << "the relay outlived the node";
  EXPECT_TRUE(server.WaitForLog("direct \"Stone\" (web): ")) << server.Log();
  ExpectBounded("SIGTERM to a browser that stops reading", stalled.startMb, peakMb);
}

// Pings and not one pong read: the relay stops taking them once its pongs
// back up, and SIGTERM still ends it, before any login.
TEST(HostileBrowsers, OneThatOnlyPingsIsBoundedAndHungUp) {
  GameDirectory dir;
  GameServer server(dir, {"--web", "0"});
  boost::asio::io_context io;
  WebSocket ws(io);
  OpenWebSocket(ws, server.webPort, "", kSmallWindow);
  std::vector<pid_t> relays = Relays(server);
  ASSERT_EQ(relays.size(), 1u);
  const double startMb = UsageOf(relays[0]).peakRssMb;
  // The largest ping a frame may carry, masked with a key of zeros, sent
  // until the connection has taken none for a second.
  const std::string ping = "\x89\xfd"s + std::string(4, '\0') + std::string(125, 'p');
  const int socket = ws.next_layer().native_handle();
  bool refused = false;
  for (auto end = Steady::now() + kPromptly; !refused && Steady::now() < end;) {
    for (size_t sent = 0; sent < ping.size();) {
      ssize_t n = send(socket, ping.data() + sent, ping.size() - sent, MSG_DONTWAIT);
      if (n > 0) sent += static_cast<size_t>(n);
      pollfd room{socket, POLLOUT, 0};
      if (n < 0 && poll(&room, 1, 1000) == 0) {
        refused = true;
        break;
      }
    }
  }
  EXPECT_TRUE(refused) << "the relay took pings without end";
  server.process.Signal(SIGTERM);
  double peakMb = 0;
  EXPECT_TRUE(WaitForEnd(relays[0], kPromptly, peakMb)) << "the relay outlived the server";
  ExpectBounded("pings only", startMb, peakMb);
}

// A browser that closes its sending half has hung up: the relay ends, and
// the node with it.
TEST(HostileBrowsers, OneThatHalfClosesHasHungUp) {
  GameDirectory dir;
  GameServer server(dir, {"--web", "0"});
  PlayingCall playing(server, "stone");
  ASSERT_GT(playing.relay, 0);
  shutdown(playing.call.Socket(), SHUT_WR);
  double peakMb = 0;
  EXPECT_TRUE(WaitForEnd(playing.relay, kPromptly, peakMb));
  EXPECT_TRUE(server.WaitForLog("direct \"Stone\" (web): ")) << server.Log();
  EXPECT_TRUE(Waited(kPromptly, [&] { return server.NodePids().empty(); }))
      << "a node or a relay is left";
}

}  // namespace
