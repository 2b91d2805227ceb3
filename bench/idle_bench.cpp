// The door idling at the main menu, with the caller on a loopback telnet
// socket, the same with a local terminal that nobody reads (filled by the
// screens before it), and in local mode on a pseudo-terminal, beside a
// process that does nothing but poll with a one-second time-out: the CPU
// each uses and how often each is woken, all four measured over the same
// span.
//
//   IDLE_SECONDS=60 build-bench/idle_bench
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "bench_row.h"
#include "loopback_call.h"
#include "support/pty_session.h"

using namespace std::chrono_literals;

namespace {

// A child that polls a pipe nobody writes, one second at a time.
pid_t StartPollLoop() {
  int ends[2];
  if (pipe(ends) != 0) std::abort();
  pid_t pid = fork();
  if (pid == 0) {
    pollfd quiet{ends[0], POLLIN, 0};
    for (;;) poll(&quiet, 1, 1000);
  }
  return pid;
}

// Screen after screen for the caller, until the local terminal nobody reads
// has long been full; the door is left at the main menu.
void FillTheTerminal(int caller) {
  std::string seen;
  for (int i = 0; i < 200; ++i) {
    WriteAll(caller, i % 2 ? "q" : "o");
    if (!ReadUntil(caller, seen, i % 2 ? "uit to BBS" : "uit to main", seen.size())) std::abort();
  }
  ReadQuiet(caller, 300ms);
}

struct Span {
  ProcessUsage before, after;
  double Cpu() const { return after.cpuSeconds - before.cpuSeconds; }
  double WakeUps() const { return static_cast<double>(after.wakeUps - before.wakeUps); }
};

void Report(const char* link, const Span& door, const Span& loop, double seconds) {
  const double times = door.Cpu() / loop.Cpu();
  PrintRow(
      std::string("idle CPU at the main menu, ") + link,
      WithUnit(door.Cpu() * 1e3, "ms", 2) + " in " + Grouped(seconds) + " s (" + Ratio(times) + ")",
      WithUnit(loop.Cpu() * 1e3, "ms", 2), "≤ 1.5×", times <= 1.5);
  const double rate = door.WakeUps() / seconds;
  PrintRow(std::string("idle wake-ups at the main menu, ") + link, WithUnit(rate, "a second", 2),
           WithUnit(loop.WakeUps() / seconds, "a second", 2), "≤ 1.1 a second", rate <= 1.1);
}

}  // namespace

int main() {
  signal(SIGPIPE, SIG_IGN);
  const char* env = std::getenv("IDLE_SECONDS");
  const auto length = std::chrono::seconds(env ? std::atoi(env) : 60);

  LoopbackCall remote;
  PtyPair unreadTerminal;
  LoopbackCall unread({}, unreadTerminal.slave);
  FillTheTerminal(unread.caller);
  const auto localDir = MakeGameDirectory();
  PtySession local(localDir, {});
  if (!PlayToMainMenu(local)) return 1;
  local.Drain(500ms);
  const pid_t loop = StartPollLoop();
  std::this_thread::sleep_for(200ms);  // settled in its poll

  Span remoteSpan{UsageOf(remote.door->pid), {}}, unreadSpan{UsageOf(unread.door->pid), {}},
      localSpan{UsageOf(local.Pid()), {}}, loopSpan{UsageOf(loop), {}};
  std::thread reader([&] { local.ReadFor(length); });  // the sysop's screen keeps flowing
  std::this_thread::sleep_for(length);
  remoteSpan.after = UsageOf(remote.door->pid);
  unreadSpan.after = UsageOf(unread.door->pid);
  localSpan.after = UsageOf(local.Pid());
  loopSpan.after = UsageOf(loop);
  reader.join();
  kill(loop, SIGKILL);
  waitpid(loop, nullptr, 0);

  const double seconds = static_cast<double>(length.count());
  Report("socket caller", remoteSpan, loopSpan, seconds);
  Report("socket caller, local terminal never read", unreadSpan, loopSpan, seconds);
  Report("local", localSpan, loopSpan, seconds);

  remote.Quit();
  unread.Quit();
  local.Send("q");
  local.WaitFor("return to");
  local.Send("x");
  local.Wait();
  std::filesystem::remove_all(localDir);
  return BenchStatus();
}
