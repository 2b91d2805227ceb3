// CPU used by the door idling at the main menu, beside the same wait done
// by spinning on a zero-timeout poll, as a door that busy-waits would.
#include <poll.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/pty_session.h"

using namespace std::chrono_literals;

namespace {
// User plus system CPU seconds of a process, from /proc.
double ProcessCpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The command name in parentheses may itself hold spaces or a ')', so the split starts after the
  // last ')', which makes the first word read field 3.
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  unsigned long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoul(field);
    if (i == 15) stime = std::stoul(field);
  }
  // The fields count clock ticks: at 100 ticks a second, 150 + 50 gives 2.0 s.
  return static_cast<double>(utime + stime) / sysconf(_SC_CLK_TCK);
}

double SelfCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](timeval t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Measures the whole process, every thread included, so no other thread should be running
// meanwhile.
double SpinningWait(std::chrono::seconds length) {
  double before = SelfCpuSeconds();
  auto end = std::chrono::steady_clock::now() + length;
  pollfd fd{0, POLLIN, 0};
  while (std::chrono::steady_clock::now() < end) poll(&fd, 1, 0);
  return SelfCpuSeconds() - before;
}
}  // namespace

int main() {
  const char* env = std::getenv("IDLE_SECONDS");
  std::chrono::seconds length(env ? std::atoi(env) : 30);
  auto dir = MakeGameDirectory();
  PtySession game(dir, {});
  if (!PlayToMainMenu(game)) return 1;
  game.Drain(500ms);
  double before = ProcessCpuSeconds(game.Pid());
  // Reads a second past the span, so the door's output is still being taken when the second sample
  // is made.
  std::thread reader([&] { game.Drain(length + 1s); });
  std::this_thread::sleep_for(length);
  double door = ProcessCpuSeconds(game.Pid()) - before;
  reader.join();
  double spinning = SpinningWait(length);
  std::printf("idle at the main menu for %llds: door %.3f s CPU, spinning wait %.3f s CPU\n",
              static_cast<long long>(length.count()), door, spinning);
  game.Send("q");
  game.WaitFor("return to");
  game.Send("x");
  game.Wait();
  std::filesystem::remove_all(dir);
  // The limit grows with the span: 0.05 s for 30 s, 0.1 s for 60 s. A span of 0 always fails, as
  // nothing is below 0. The spinning figure is only printed.
  return door < 0.05 * length.count() / 30.0 ? 0 : 1;
}
