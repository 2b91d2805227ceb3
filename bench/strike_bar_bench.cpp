// The player's aiming bar as a caller on a network socket sees it: the
// arrival time of every block of one crossing of the lane, paced by the
// shipped DELAY.DAT. Reports the mean step, its spread (standard deviation
// and the widest minus the narrowest step) and the whole crossing.
//
//   build-bench/strike_bar_bench
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "combat/strike_bar.h"
#include "door/door.h"
#include "door/screen_console.h"
#include "door/socket_link.h"
#include "door/std_random.h"
#include "door/system_clock.h"
#include "door/text.h"
#include "game/game.h"
#include "game/startup.h"

namespace {

using Clock = std::chrono::steady_clock;

int16_t ShippedStrikeDelay() {
  std::ifstream in(std::filesystem::path(__FILE__).parent_path().parent_path() / "data" /
                   "DELAY.DAT");
  std::string text;
  std::getline(in, text);
  return static_cast<int16_t>(ParseNumber(text));
}

// A connected pair on the loopback interface: the door's end and the caller's.
std::pair<int, int> LoopbackPair() {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(listener, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("no loopback socket");
  int caller = socket(AF_INET, SOCK_STREAM, 0);
  if (connect(caller, reinterpret_cast<sockaddr*>(&addr), len) != 0)
    throw std::runtime_error("cannot connect on loopback");
  int door = accept(listener, nullptr, nullptr);
  close(listener);
  return {door, caller};
}

// The caller's side: stamps the arrival of every full block.
class Caller {
 public:
  explicit Caller(int fd) : fd_(fd), thread_([this] { Read(); }) {}
  ~Caller() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  // Waits until `count` blocks have come, then hands their stamps over;
  // fewer when they do not come within a few seconds.
  std::vector<Clock::time_point> Take(size_t count) {
    auto deadline = Clock::now() + std::chrono::seconds(5);
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (stamps_.size() >= count || Clock::now() > deadline) return std::exchange(stamps_, {});
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

 private:
  void Read() {
    char buffer[4096];
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) != 1) continue;
      ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      auto now = Clock::now();
      std::lock_guard lock(mutex_);
      for (ssize_t i = 0; i < n; ++i)
        if (buffer[i] == '\xDB') stamps_.push_back(now);
    }
  }

  int fd_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<Clock::time_point> stamps_;
  std::thread thread_;
};

void BM_StrikeBarCrossing(benchmark::State& state) {
  auto [doorFd, callerFd] = LoopbackPair();
  Caller caller(callerFd);
  ScreenConsole console;
  SystemClock clock;
  StdRandom random;
  // The door's own socket link, speaking telnet as on a BBS's line.
  Door door(console, clock, [fd = doorFd](int) {
    return std::make_unique<SocketLink>(fd, LineCoding{.telnet = TelnetMode::kNegotiate});
  });
  Game game(door, random);
  // A remote caller on port 1 with ANSI and an hour to play.
  game.session.portText = std::string("1");
  game.session.ansiText = std::string("1");
  game.session.minutesText = std::string("60");
  StartDoor(game);
  game.strikeDelay = ShippedStrikeDelay();

  constexpr size_t kBlocks = 74;  // columns 3 to 76 when no ENTER comes
  std::vector<double> steps;
  double crossings = 0;
  for (auto _ : state) {
    RunPlayerBar(game);
    auto stamps = caller.Take(kBlocks);
    if (stamps.size() != kBlocks) {
      state.SkipWithError("the caller did not see every block of the bar");
      return;
    }
    for (size_t i = 1; i < stamps.size(); ++i)
      steps.push_back(std::chrono::duration<double, std::milli>(stamps[i] - stamps[i - 1]).count());
    crossings += std::chrono::duration<double>(stamps.back() - stamps.front()).count();
  }
  double mean = 0, squares = 0, low = 1e9, high = 0;
  for (double s : steps) mean += s;
  mean /= static_cast<double>(steps.size());
  for (double s : steps) {
    squares += (s - mean) * (s - mean);
    low = std::min(low, s);
    high = std::max(high, s);
  }
  state.counters["strikeDelay"] = game.strikeDelay;
  state.counters["step_mean_ms"] = mean;
  state.counters["step_stddev_ms"] = std::sqrt(squares / static_cast<double>(steps.size()));
  state.counters["step_range_ms"] = high - low;
  state.counters["crossing_s"] = crossings / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(BM_StrikeBarCrossing)->Iterations(5)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
