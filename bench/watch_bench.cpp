// The sysop's watchers never slow the caller: the caller's keypress to
// redrawn main screen over a loopback socket, with no watcher on the node
// (the baseline), with three watchers that take every frame, and with three
// that never read (they are let go once their buffer is full).
//
//   LATENCY_KEYS=300 build-bench/watch_bench
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench_row.h"
#include "door/node_socket.h"
#include "loopback_call.h"

using namespace std::chrono_literals;

namespace {
constexpr int kWatchers = 3;

struct Latency {
  double median, tail;
};

// Sysops attached to node 1; `reading` ones take all they are sent.
class Watchers {
 public:
  Watchers(const GameDirectory& dir, bool reading) {
    for (int i = 0; i < kWatchers; ++i) {
      int fd = ConnectToNode(NodeSocketPath(dir.path, 1));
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

Latency Measure(int keys, int watchers, bool reading) {
  LoopbackCall call;
  std::optional<Watchers> attached;
  if (watchers) attached.emplace(call.dir, reading);
  if (write(call.caller, "z", 1) != 1) std::abort();
  const std::string redraw = ReadQuiet(call.caller, 300ms);
  const std::string ending = redraw.substr(redraw.size() - std::min<size_t>(redraw.size(), 24));
  auto [median, tail] = KeyLatency(call.caller, keys, ending);
  call.Quit();
  return {median, tail};
}

void Report(const std::string& who, const Latency& with, const Latency& without) {
  PrintRow("keypress to redrawn main screen, " + who + ", median",
           Duration(with.median) + " (" + Ratio(with.median / without.median) + ")",
           Duration(without.median) + " (no watcher)", "≤ 1.25×",
           with.median <= 1.25 * without.median);
  PrintRow("keypress to redrawn main screen, " + who + ", 99th percentile",
           Duration(with.tail) + " (" + Ratio(with.tail / without.tail) + ")",
           Duration(without.tail) + " (no watcher)", "≤ 1.5×", with.tail <= 1.5 * without.tail);
}

int EnvNumber(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text ? std::atoi(text) : fallback;
}
}  // namespace

int main() {
  std::signal(SIGPIPE, SIG_IGN);
  const int keys = EnvNumber("LATENCY_KEYS", 300);
  Latency none = Measure(keys, 0, false);
  Latency reading = Measure(keys, kWatchers, true);
  Latency stalled = Measure(keys, kWatchers, false);
  Report("3 watchers drawing it", reading, none);
  Report("3 watchers that never read", stalled, none);
}
