// The sysop's watchers never slow the caller: the caller's keypress to the
// next menu's screen over a loopback socket (into the other menu and back,
// so that every key brings the caller and each watcher a new picture), with
// no watcher on the node (the baseline), with three watchers that take
// every frame, with three that never read (they are caught up only once
// they read), with a local terminal that is never read, and beside a node
// that has no socket at all; and the door's processor time for each key, which the machine's
// other work disturbs less.
//
//   LATENCY_KEYS=300 build-bench/watch_bench
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_row.h"
#include "loopback_call.h"
#include "watch/node_socket.h"

using namespace std::chrono_literals;

namespace {
constexpr int kWatchers = 3;

struct Latency {
  double median, tail;
  double cpu;  // the door's processor time a key, in microseconds
};

// Sysops attached to node 1; `reading` ones take all they are sent.
class Watchers {
 public:
  Watchers(const GameDirectory& dir, bool reading) {
    for (int i = 0; i < kWatchers; ++i) {
      int fd = ConnectToNode(NodeSocketPath(dir.path, 1)).Release();
      if (fd < 0) std::abort();
      fds_.push_back(fd);
    }
    if (reading) reader_ = std::thread([this] { Read(); });
  }
  ~Watchers() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    for (int fd : fds_) close(fd);
  }

 private:
  void Read() {
    std::vector<pollfd> polls;
    for (int fd : fds_) polls.push_back({fd, POLLIN, 0});
    char buffer[65536];
    while (!stop_) {
      if (poll(polls.data(), polls.size(), 50) <= 0) continue;
      for (const pollfd& p : polls)
        if (p.revents) (void)!read(p.fd, buffer, sizeof buffer);
    }
  }
  std::vector<int> fds_;
  std::thread reader_;
  std::atomic<bool> stop_ = false;
};

enum class Node { kNoSocket, kWatchable };
enum class Screen { kNone, kUnread };

// A node at the main menu with its watchers, ready for round trips; its
// local screen, if any, is a pseudo-terminal whose far end nobody reads.
struct WatchedCall {
  WatchedCall(Node node, int watchers, bool reading, Screen screen = Screen::kNone)
      : call(
            [node](const GameDirectory& dir) {
              // What is no socket at nodes/1.sock keeps the node from offering one.
              if (node == Node::kNoSocket) {
                std::filesystem::create_directory(dir.path / "nodes");
                dir.Write("nodes/1.sock", "");
              }
            },
            screen == Screen::kUnread ? terminal.slave : -1) {
    if (watchers) attached.emplace(call.dir, reading);
    for (std::string_view key : kMenuKeys) endings.push_back(AnswerEnding(call.caller, key));
  }
  PtyPair terminal;
  LoopbackCall call;
  std::optional<Watchers> attached;
  std::vector<std::string> endings;  // of the answer to each of kMenuKeys
  std::vector<double> micros;
  double cpuBefore = 0;
};

void Report(const std::string& who, const Latency& with, const Latency& without,
            const std::string& baseline) {
  PrintRow("keypress to the next menu's screen, " + who + ", median",
           Duration(with.median) + " (" + Ratio(with.median / without.median) + ")",
           Duration(without.median) + " (" + baseline + ")", "≤ 1.25×",
           with.median <= 1.25 * without.median);
  PrintRow("keypress to the next menu's screen, " + who + ", 99th percentile",
           Duration(with.tail) + " (" + Ratio(with.tail / without.tail) + ")",
           Duration(without.tail) + " (" + baseline + ")", "≤ 1.5×",
           with.tail <= 1.5 * without.tail);
  PrintRow("the door's processor time a keypress, " + who,
           Duration(with.cpu) + " (" + Ratio(with.cpu / without.cpu) + ")",
           Duration(without.cpu) + " (" + baseline + ")", "≤ 1.25×",
           with.cpu <= 1.25 * without.cpu);
}

int EnvNumber(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text ? std::atoi(text) : fallback;
}
}  // namespace

int main() {
  std::signal(SIGPIPE, SIG_IGN);
  const int keys = EnvNumber("LATENCY_KEYS", 300);
  // All the nodes at once, a key to each in turn, so that whatever else
  // the machine does weighs on them alike.
  WatchedCall unwatchable(Node::kNoSocket, 0, false), none(Node::kWatchable, 0, false),
      reading(Node::kWatchable, kWatchers, true), stalled(Node::kWatchable, kWatchers, false),
      unread(Node::kWatchable, 0, false, Screen::kUnread);
  WatchedCall* calls[] = {&unwatchable, &none, &reading, &stalled, &unread};
  constexpr int kCalls = std::size(calls);
  for (WatchedCall* c : calls) c->cpuBefore = UsageOf(c->call.door->pid).cpuSeconds;
  for (int i = 0; i < keys; ++i)
    for (int turn = 0; turn < kCalls; ++turn) {  // each goes first in its turn
      WatchedCall& c = *calls[(i + turn) % kCalls];
      const size_t key = i % std::size(kMenuKeys);
      c.micros.push_back(KeyRoundTrip(c.call.caller, c.endings[key], kMenuKeys[key]));
    }
  auto latency = [keys](WatchedCall& c) {
    auto [median, tail] = MedianAndTail(c.micros);
    double cpu = (UsageOf(c.call.door->pid).cpuSeconds - c.cpuBefore) * 1e6 / keys;
    c.call.Quit();
    return Latency{median, tail, cpu};
  };
  Latency l0 = latency(unwatchable), l1 = latency(none), l2 = latency(reading),
          l3 = latency(stalled), l4 = latency(unread);
  Report("a socket and no watcher", l1, l0, "no socket");
  Report("3 watchers drawing it", l2, l1, "no watcher");
  Report("3 watchers that never read", l3, l1, "no watcher");
  Report("a local terminal never read", l4, l1, "no watcher");
  return BenchStatus();
}
