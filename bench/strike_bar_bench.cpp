// The player's aiming bar as a caller on a network socket sees it: the
// arrival time of every block of a crossing of the lane, paced by the
// shipped DELAY.DAT, beside a plain pacer that sleeps (nanosleep) and writes
// one block a step on the same kind of socket. The spread is the standard
// deviation of the steps, measured quiet and again with every core kept
// busy by spinning processes.
//
//   build-bench/strike_bar_bench
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "app/startup.h"
#include "base/std_random.h"
#include "base/system_clock.h"
#include "base/text.h"
#include "bench_row.h"
#include "block_stamps.h"
#include "combat/strike_bar.h"
#include "door/door.h"
#include "door/screen_console.h"
#include "game/game.h"
#include "link/socket_link.h"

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
  // The stamps of the next `count` blocks; fewer when they do not come
  // within a few seconds.
  std::vector<Clock::time_point> Take(size_t count) {
    return stamps_.Take(count, std::chrono::seconds(5));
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
      for (ssize_t i = 0; i < n; ++i)
        if (buffer[i] == '\xDB') stamps_.Add(now);
    }
  }

  int fd_;
  std::atomic<bool> stop_{false};
  BlockStamps stamps_;
  std::thread thread_;
};

constexpr size_t kBlocks = 74;  // columns 3 to 76 when no ENTER comes
constexpr int kCrossings = 5;

// The steps between the blocks of every crossing, in milliseconds.
struct Steps {
  std::vector<double> ms;
  void Add(const std::vector<Clock::time_point>& stamps) {
    if (stamps.size() != kBlocks) throw std::runtime_error("the caller did not see every block");
    for (size_t i = 1; i < stamps.size(); ++i)
      ms.push_back(std::chrono::duration<double, std::milli>(stamps[i] - stamps[i - 1]).count());
  }
  double Mean() const {
    double sum = 0;
    for (double s : ms) sum += s;
    return sum / static_cast<double>(ms.size());
  }
  double Spread() const {
    double mean = Mean(), squares = 0;
    for (double s : ms) squares += (s - mean) * (s - mean);
    return std::sqrt(squares / static_cast<double>(ms.size()));
  }
};

Steps DoorCrossings() {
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
  Steps steps;
  caller.Take(0);  // what start-up sent
  for (int i = 0; i < kCrossings; ++i) {
    RunPlayerBar(game);
    steps.Add(caller.Take(kBlocks));
  }
  return steps;
}

// The same crossings from a loop that sleeps a step and writes one block.
Steps PacerCrossings(std::chrono::microseconds step) {
  auto [pacerFd, callerFd] = LoopbackPair();
  int on = 1;
  setsockopt(pacerFd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  Caller caller(callerFd);
  const timespec pause{0, static_cast<long>(step.count()) * 1000};
  Steps steps;
  for (int i = 0; i < kCrossings; ++i) {
    for (size_t b = 0; b < kBlocks; ++b) {
      nanosleep(&pause, nullptr);
      if (write(pacerFd, "\xDB", 1) != 1) throw std::runtime_error("the pacer cannot write");
    }
    steps.Add(caller.Take(kBlocks));
  }
  close(pacerFd);
  return steps;
}

// Every core kept busy by a spinning process while it lives.
class BusyCores {
 public:
  BusyCores() {
    for (unsigned i = 0; i < std::thread::hardware_concurrency(); ++i) {
      pid_t pid = fork();
      if (pid == 0) {
        volatile unsigned long n = 0;
        for (;;) n = n + 1;
      }
      spinners_.push_back(pid);
    }
  }
  ~BusyCores() {
    for (pid_t pid : spinners_) kill(pid, SIGKILL);
    for (pid_t pid : spinners_) waitpid(pid, nullptr, 0);
  }

 private:
  std::vector<pid_t> spinners_;
};

void Compare(const char* load) {
  const Steps door = DoorCrossings();
  const Steps pacer = PacerCrossings(std::chrono::microseconds(100) * ShippedStrikeDelay());
  const double times = door.Spread() / pacer.Spread();
  PrintRow(
      std::string("aiming-bar step spread at the caller, ") + load,
      WithUnit(door.Spread(), "ms", 3) + " (" + Ratio(times) + "; steps of " +
          WithUnit(door.Mean(), "ms", 2) + ")",
      WithUnit(pacer.Spread(), "ms", 3) + " (steps of " + WithUnit(pacer.Mean(), "ms", 2) + ")",
      "≤ 1× the pacer's", times <= 1.0);
}

}  // namespace

int main() {
  signal(SIGPIPE, SIG_IGN);
  Compare("quiet");
  BusyCores busy;
  Compare("every core busy");
  return BenchStatus();
}
