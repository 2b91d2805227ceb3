// A node that takes no connections (its door stopped, or busy in the
// sysop's shell) beside the sysop's `watch`: twelve lists in a row, each
// timed, the first ones queued at the node's socket and the rest turned
// away once its queue is full; and, for a baseline, a list of a node that
// answers.
//
//   build-bench/stopped_node_bench
#include <algorithm>
#include <chrono>
#include <string>

#include "bench_row.h"
#include "door/node_claim.h"
#include "support/real_call.h"
#include "watch/node_socket.h"

namespace {
constexpr int kLists = 12;

// How long one `watch` list of the directory takes, in microseconds.
double TimedList(const GameDirectory& dir) {
  auto start = std::chrono::steady_clock::now();
  WatchList(dir);
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
      .count();
}
}  // namespace

int main() {
  GameDirectory dir;
  // This process is node 1: it holds the number and listens, and never
  // takes a connection.
  NodeClaim claim = ClaimNodeForCall(dir.path, 1);
  std::string why;
  auto socket = NodeSocket::Open(dir.path, 1, why);
  if (!claim || !socket) {
    std::fprintf(stderr, "stopped_node_bench: no node 1: %s\n", why.c_str());
    return 1;
  }
  GameDirectory empty;
  const double baseline = TimedList(empty);
  double slowest = 0, last = 0;
  for (int i = 0; i < kLists; ++i) {
    last = TimedList(dir);
    slowest = std::max(slowest, last);
  }
  PrintRow("watch list beside a node that takes no connection, slowest of 12", Duration(slowest),
           Duration(baseline) + " (no node)", "≤ 3 s", slowest <= 3e6);
  PrintRow("watch list beside a node that takes no connection, the 12th (its queue full)",
           Duration(last), Duration(baseline) + " (no node)", "≤ 3 s", last <= 3e6);
  return BenchStatus();
}
