/*
 * Forks a process for one connection and, in the child, resets the signals and drops the
 * descriptors not asked for.
 */
#include "server/relay_process.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <vector>

namespace {

void CloseAllBut(std::vector<int> keep) {
  // Sorted, the gaps between the kept descriptors can be closed as ranges: keeping 5 and 9 closes
  // 3-4, 6-8 and 10 upwards.
  std::sort(keep.begin(), keep.end());
  unsigned from = 3;
  for (int fd : keep) {
    if (fd < 3) continue;
    if (static_cast<unsigned>(fd) > from) close_range(from, static_cast<unsigned>(fd) - 1, 0);
    from = static_cast<unsigned>(fd) + 1;
  }
  close_range(from, ~0U, 0);
}

void PlainSignals() {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int signal : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) std::signal(signal, SIG_DFL);
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

pid_t ForkRelay(std::initializer_list<int> keep) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  PlainSignals();
  CloseAllBut(keep);
  setsid();
  return 0;
}
