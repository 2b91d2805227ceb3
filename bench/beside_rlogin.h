#pragma once
// A way in measured beside RLogin on the same server, in turn, round after
// round: each call's time from the connection to its first screen and the
// bytes that reach the caller from the connection to the main menu, with
// the goals every way in is held to.
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_row.h"
#include "support/game_server.h"

inline constexpr double kFirstScreenGoalMs = 100;
// A way's framing and handshake, over what RLogin carries: at most twice
// its bytes and 16 KB.
inline constexpr double kBytesGoalFactor = 2, kBytesGoalExtra = 16 * 1024;

struct Call {
  double firstScreenMs = 0;
  double bytes = 0;  // from the connection to the main menu
};

// What the connection on `fd` has taken in, by the kernel's count.
inline double ReceivedOn(int fd) {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return 0;
  return static_cast<double>(info.tcpi_bytes_received);
}

inline double MillisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

inline Call RloginRound(int port) {
  Call call;
  auto start = std::chrono::steady_clock::now();
  int fd = RloginCall(port, "Rider", "xterm/38400");
  std::string seen;
  if (!ReadUntil(fd, seen, "(Y/N)")) throw std::runtime_error("RLogin: no first screen");
  call.firstScreenMs = MillisSince(start);
  if (!PlayToMainMenu(fd, seen)) throw std::runtime_error("RLogin: no main menu: " + seen);
  call.bytes = ReceivedOn(fd);
  close(fd);
  return call;
}

// The two rows of a way (`way`, and what its first screen is when that is
// not the game's own) against the RLogin calls of the same run.
inline void ReportBesideRlogin(const std::string& way, const std::string& firstScreen,
                               const std::vector<Call>& calls, const std::vector<Call>& rlogin) {
  std::vector<double> times, baseline;
  for (const Call& call : calls) times.push_back(call.firstScreenMs);
  for (const Call& call : rlogin) baseline.push_back(call.firstScreenMs);
  double p99 = Percentile(times, 0.99);
  PrintRow("server: connection to the first screen over " + way + firstScreen,
           "median " + Duration(Percentile(times, 0.5) * 1000) + ", p99 " + Duration(p99 * 1000),
           "median " + Duration(Percentile(baseline, 0.5) * 1000) + ", p99 " +
               Duration(Percentile(baseline, 0.99) * 1000) + " (RLogin)",
           "p99 ≤ " + Duration(kFirstScreenGoalMs * 1000), p99 <= kFirstScreenGoalMs);
  double bytes = calls.back().bytes, plain = rlogin.back().bytes;
  double goal = plain * kBytesGoalFactor + kBytesGoalExtra;
  PrintRow("server: bytes to the caller from the connection to the main menu over " + way,
           WithUnit(bytes, "B"), WithUnit(plain, "B") + " (RLogin)", "≤ " + WithUnit(goal, "B"),
           bytes <= goal);
}
