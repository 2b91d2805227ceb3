// Web calls beside RLogin ones on the same server, in turn, round after
// round: how soon a caller sees the first screen from the connection (the
// WebSocket's handshake included; the login's prompt is a web caller's
// first screen), and how many bytes reach the caller from the connection
// to the main menu (a password's login included).
//
//   WEB_BENCH_CALLS=100 build-bench/web_bench
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_row.h"
#include "support/game_directory.h"
#include "support/game_server.h"
#include "support/web_call.h"

using Steady = std::chrono::steady_clock;

namespace {

constexpr double kFirstScreenGoalMs = 100;
// WebSocket's framing and handshake, over what RLogin carries: at most
// twice its bytes and 16 KB, as for SSH.
constexpr double kBytesGoalFactor = 2, kBytesGoalExtra = 16 * 1024;
const std::string kSecret = "Sesame-0pen";

struct Call {
  double firstScreenMs = 0;
  double bytes = 0;
};

double ReceivedOn(int fd) {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return 0;
  return static_cast<double>(info.tcpi_bytes_received);
}

double MillisSince(Steady::time_point start) {
  return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

Call RloginRound(int port) {
  Call call;
  auto start = Steady::now();
  int fd = RloginCall(port, "Rider", "xterm/38400");
  std::string seen;
  if (!ReadUntil(fd, seen, "(Y/N)")) throw std::runtime_error("RLogin: no first screen");
  call.firstScreenMs = MillisSince(start);
  if (!PlayToMainMenu(fd, seen)) throw std::runtime_error("RLogin: no main menu: " + seen);
  call.bytes = ReceivedOn(fd);
  close(fd);
  return call;
}

// The first call chooses the account's password, the others give it.
Call WebRound(int port, bool first) {
  Call call;
  auto start = Steady::now();
  WebCall web(port);
  std::string seen;
  if (!ReadUntil(web.fd(), seen, "What is your name, warrior? "))
    throw std::runtime_error("web: no first screen: " + seen);
  call.firstScreenMs = MillisSince(start);
  WriteAll(web.fd(), "Walker\r");
  for (const char* asks :
       first ? std::vector{"Choose a password", "Once more"} : std::vector{"Password: "}) {
    if (!ReadUntil(web.fd(), seen, asks)) throw std::runtime_error("web: no login: " + seen);
    WriteAll(web.fd(), kSecret + "\r");
  }
  if (!PlayToMainMenu(web.fd(), seen)) throw std::runtime_error("web: no main menu: " + seen);
  call.bytes = ReceivedOn(web.Socket());
  return call;
}

void Report(const std::vector<Call>& calls, const std::vector<Call>& rlogin) {
  std::vector<double> times, baseline;
  for (const Call& call : calls) times.push_back(call.firstScreenMs);
  for (const Call& call : rlogin) baseline.push_back(call.firstScreenMs);
  double p99 = Percentile(times, 0.99);
  PrintRow("server: connection to the first screen over WebSocket (the login's prompt)",
           "median " + Duration(Percentile(times, 0.5) * 1000) + ", p99 " + Duration(p99 * 1000),
           "median " + Duration(Percentile(baseline, 0.5) * 1000) + ", p99 " +
               Duration(Percentile(baseline, 0.99) * 1000) + " (RLogin)",
           "p99 ≤ " + Duration(kFirstScreenGoalMs * 1000), p99 <= kFirstScreenGoalMs);
  double bytes = calls.back().bytes, plain = rlogin.back().bytes;
  double goal = plain * kBytesGoalFactor + kBytesGoalExtra;
  PrintRow("server: bytes to the caller from the connection to the main menu over WebSocket",
           WithUnit(bytes, "B"), WithUnit(plain, "B") + " (RLogin)", "≤ " + WithUnit(goal, "B"),
           bytes <= goal);
}

}  // namespace

int main() {
  const char* wanted = std::getenv("WEB_BENCH_CALLS");
  const int rounds = wanted ? std::max(1, std::atoi(wanted)) : 40;
  try {
    GameDirectory dir;
    GameServer server(dir, {"--web", "0"});
    std::vector<Call> rlogin, web;
    for (int i = 0; i < rounds; ++i) {
      rlogin.push_back(RloginRound(server.rloginPort));
      web.push_back(WebRound(server.webPort, i == 0));
      // Each call's node ends before the next round starts.
      if (!server.WaitForLog(": exit", 2 * (i + 1))) throw std::runtime_error(server.Log());
    }
    Report(web, rlogin);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "web_bench: %s\n", error.what());
    return 1;
  }
  return BenchStatus();
}
