/*
 * Forks children that take on another account's ids and act under them. One kind reports a byte
 * over a pipe and then sleeps until its owner kills it; the other ends with the act's result as
 * its exit status. Both are reaped by the same wait.
 */
#include "support/other_user.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool Become(const Account& account) {
  // The groups go first and the user id last, since a process that has given up root may no longer
  // change its groups.
  return setgroups(1, &account.gid) == 0 && setresgid(account.gid, account.gid, account.gid) == 0 &&
         setresuid(account.uid, account.uid, account.uid) == 0;
}

int StatusOf(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return 255;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace

bool CanActAsOthers() {
  return geteuid() == 0;
}

AsAccount::AsAccount(Account account, std::function<bool()> act) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return;
  ready_.Reset(ends[0]);
  UniqueFd childsEnd{ends[1]};
  pid_ = fork();
  if (pid_ == 0) {
    char done = Become(account) && act() ? '1' : '0';
    (void)!write(childsEnd.Get(), &done, 1);
    for (;;) pause();
  }
}

AsAccount::~AsAccount() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  StatusOf(pid_);
}

bool AsAccount::Ready() {
  pollfd said{ready_.Get(), POLLIN, 0};
  char done = '0';
  return pid_ > 0 && poll(&said, 1, 5000) == 1 && read(ready_.Get(), &done, 1) == 1 && done == '1';
}

int RunAs(Account account, const std::function<int()>& act) {
  pid_t pid = fork();
  if (pid < 0) return 255;
  if (pid == 0) _exit(Become(account) ? act() : 255);
  return StatusOf(pid);
}
