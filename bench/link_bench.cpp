// The caller's line: how many writes put the main screen on a remote
// caller's screen (beside one write per DoorPrint, as a door that writes at
// once would need), how long a key takes to come back as a redrawn screen
// over a loopback telnet socket, and the CPU the door uses idling there.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "game/main_loop.h"
#include "support/real_call.h"
#include "support/rig.h"

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

namespace {

struct Output {
  double writes;
  double texts;
};

// The main loop with `redraws` unknown keys (each rings the bell and draws
// the main screen again), then quitting.
Output PlayMainScreens(int redraws) {
  Rig rig(true);
  rig.Start();
  int writesBefore = rig.Caller().writes;
  size_t textsBefore = rig.door->LinkTexts();
  for (int i = 1; i <= redraws; ++i) rig.Keys("z", i * 1s);
  rig.Keys("q", (redraws + 1) * 1s);
  rig.Keys("x", (redraws + 2) * 1s);
  rig.Play([](Game& game) { MainLoop(game); });
  return {static_cast<double>(rig.Caller().writes - writesBefore),
          static_cast<double>(rig.door->LinkTexts() - textsBefore)};
}

void WritesPerMainScreen() {
  constexpr int kRedraws = 20;
  Output none = PlayMainScreens(0), many = PlayMainScreens(kRedraws);
  std::printf(
      "main screen on a remote caller: %.1f writes per screen (target <= 3); "
      "%.1f with one write per DoorPrint\n",
      (many.writes - none.writes) / kRedraws, (many.texts - none.texts) / kRedraws);
}

// Reads whatever arrives until the line has been quiet for `quiet`.
std::string ReadQuiet(int fd, std::chrono::milliseconds quiet) {
  std::string got;
  char buffer[8192];
  pollfd state{fd, POLLIN, 0};
  while (poll(&state, 1, static_cast<int>(quiet.count())) > 0) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

// Reads until `text` has arrived.
void ReadThrough(int fd, const std::string& text) {
  std::string got;
  ReadUntil(fd, got, text);
}

// CPU time the process has had, from the scheduler's own count.
double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/schedstat");
  double nanoseconds = 0;
  stat >> nanoseconds;
  return nanoseconds / 1e9;
}

int ConnectTo(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

// The real binary with a caller on a loopback telnet socket, played to the
// main menu.
struct LoopbackCall {
  LoopbackCall() {
    dir.Write("DOOR32.SYS", Door32Sys(2, 3));
    Listener listener;
    caller = ConnectTo(listener.port);
    int line = listener.Accept();
    door = std::make_unique<Process>(DoorBinary({"-D", "DOOR32.SYS"}, dir, {{3, line}}));
    close(line);
    std::string seen;
    if (!PlayToMainMenu(caller, seen)) std::abort();
    ReadQuiet(caller, 300ms);
  }
  GameDirectory dir;
  int caller = -1;
  std::unique_ptr<Process> door;
};

void LatencyAndIdleOnLoopback(int keys, std::chrono::seconds idle) {
  LoopbackCall call;
  int caller = call.caller;

  // The screen a key brings back ends the same way every time.
  if (write(caller, "z", 1) != 1) std::abort();
  std::string redraw = ReadQuiet(caller, 300ms);
  std::string ending = redraw.substr(redraw.size() - std::min<size_t>(redraw.size(), 24));
  std::vector<double> micros;
  for (int i = 0; i < keys; ++i) {
    auto start = Steady::now();
    if (write(caller, "z", 1) != 1) std::abort();
    ReadThrough(caller, ending);
    micros.push_back(std::chrono::duration<double, std::micro>(Steady::now() - start).count());
  }
  std::sort(micros.begin(), micros.end());
  std::printf(
      "keypress to redrawn main screen over loopback telnet (%d keys, %zu bytes a "
      "screen): median %.0f us, 99th percentile %.0f us\n",
      keys, redraw.size(), micros[micros.size() / 2], micros[micros.size() * 99 / 100]);

  double before = CpuSeconds(call.door->pid);
  std::thread reader([&] { ReadQuiet(caller, idle + 1s); });
  std::this_thread::sleep_for(idle);
  double used = CpuSeconds(call.door->pid) - before;
  reader.join();
  std::printf("idle at the main menu with a socket caller for %llds: %.4f s CPU (%.3f%%)\n",
              static_cast<long long>(idle.count()), used, 100.0 * used / idle.count());

  if (write(caller, "q", 1) != 1) std::abort();
  ReadThrough(caller, "return to");
  if (write(caller, "x", 1) != 1) std::abort();
  call.door->Wait();
  close(caller);
}

// From the caller's side closing to the door's process ending (the door
// shows its message for setting 4's ticks first).
void LostCarrierToExit() {
  LoopbackCall call;
  auto start = Steady::now();
  close(call.caller);
  call.door->Wait();
  std::printf("caller hangs up at the main menu: the door has ended %.0f ms later\n",
              std::chrono::duration<double, std::milli>(Steady::now() - start).count());
}

int EnvNumber(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text ? std::atoi(text) : fallback;
}

}  // namespace

int main() {
  std::signal(SIGPIPE, SIG_IGN);  // a door that died shows as a failed write, not a dead bench
  WritesPerMainScreen();
  LatencyAndIdleOnLoopback(EnvNumber("LATENCY_KEYS", 300),
                           std::chrono::seconds(EnvNumber("IDLE_SECONDS", 10)));
  LostCarrierToExit();
}
