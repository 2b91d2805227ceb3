// The caller's line: how many writes put the main screen on a remote
// caller's screen (beside one write per DoorPrint, as a door that writes at
// once would need), how long a key takes to come back as a redrawn screen
// over a loopback telnet socket and the processor time it takes (beside a
// server that answers each key with the same bytes), and how soon the door
// ends when the caller hangs up.
//
//   LATENCY_KEYS=300 build-bench/link_bench
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "app/main_loop.h"
#include "bench_row.h"
#include "door/door_config.h"
#include "game/door_tables.h"
#include "loopback_call.h"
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
  const double writes = (many.writes - none.writes) / kRedraws;
  PrintRow("writes to the line per main screen", Grouped(writes, 1),
           Grouped((many.texts - none.texts) / kRedraws, 1) + " (one a DoorPrint)", "≤ 3",
           writes <= 3);
}

// A child that answers every byte it reads with `screen`, in one write.
pid_t StartEchoServer(const Listener& listener, const std::string& screen) {
  pid_t pid = fork();
  if (pid == 0) {
    int line = listener.Accept();
    char key;
    while (read(line, &key, 1) == 1)
      if (write(line, screen.data(), screen.size()) != static_cast<ssize_t>(screen.size())) break;
    _exit(0);
  }
  return pid;
}

void LatencyOnLoopback(int keys) {
  LoopbackCall call;
  // The screen a key brings back ends the same way every time.
  if (write(call.caller, "z", 1) != 1) std::abort();
  const std::string redraw = ReadQuiet(call.caller, 300ms);
  const std::string ending = redraw.substr(redraw.size() - std::min<size_t>(redraw.size(), 24));
  Listener listener;
  pid_t server = StartEchoServer(listener, redraw);
  int caller = ConnectTo(listener.port);
  // A key to each in turn, so that whatever else the machine does weighs
  // on both alike.
  std::vector<double> doorMicros, echoMicros;
  const double doorCpuBefore = UsageOf(call.door->pid).cpuSeconds;
  const double echoCpuBefore = UsageOf(server).cpuSeconds;
  for (int i = 0; i < keys; ++i) {
    doorMicros.push_back(KeyRoundTrip(call.caller, ending));
    echoMicros.push_back(KeyRoundTrip(caller, ending));
  }
  const double doorCpu = (UsageOf(call.door->pid).cpuSeconds - doorCpuBefore) * 1e6 / keys;
  const double echoCpu = (UsageOf(server).cpuSeconds - echoCpuBefore) * 1e6 / keys;
  auto [doorMedian, doorTail] = MedianAndTail(std::move(doorMicros));
  auto [echoMedian, echoTail] = MedianAndTail(std::move(echoMicros));
  call.Quit();
  close(caller);
  waitpid(server, nullptr, 0);

  const std::string screen = " (" + WithUnit(static_cast<double>(redraw.size()), "B") + ")";
  PrintRow("keypress to redrawn main screen over loopback, median" + screen,
           Duration(doorMedian) + " (" + Ratio(doorMedian / echoMedian) + ")", Duration(echoMedian),
           "≤ 2×", doorMedian <= 2 * echoMedian);
  PrintRow("keypress to redrawn main screen over loopback, 99th percentile",
           Duration(doorTail) + " (" + Ratio(doorTail / echoTail) + ")", Duration(echoTail), "≤ 3×",
           doorTail <= 3 * echoTail);
  PrintRow("processor time a keypress to redrawn main screen",
           Duration(doorCpu) + " (" + Ratio(doorCpu / echoCpu) + ")",
           Duration(echoCpu) + " (the server answering the same bytes)", "≤ 2.5×",
           doorCpu <= 2.5 * echoCpu);
}

// From the caller's side closing to the door's process ending.
void LostCarrierToExit() {
  LoopbackCall call;
  auto start = Steady::now();
  close(std::exchange(call.caller, -1));
  call.door->Wait();
  const double micros = std::chrono::duration<double, std::micro>(Steady::now() - start).count();
  // The door shows its lost-carrier message for this many ticks first.
  const double pause = BuildDoorSettings()[setting::kNoCarrierTicks] * 1e6 / 18.2;
  PrintRow("caller hangs up at the main menu: the door has ended", Duration(micros),
           Duration(pause) + " (its pause)", "≤ pause + 250 ms", micros <= pause + 250e3);
}

int EnvNumber(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text ? std::atoi(text) : fallback;
}

}  // namespace

int main() {
  std::signal(SIGPIPE, SIG_IGN);  // a door that died shows as a failed write, not a dead bench
  WritesPerMainScreen();
  LatencyOnLoopback(EnvNumber("LATENCY_KEYS", 300));
  LostCarrierToExit();
  return BenchStatus();
}
