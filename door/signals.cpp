#include "door/signals.h"

#include <csignal>

namespace {
volatile std::sig_atomic_t hangup = 0;
void OnHangup(int) {
  hangup = 1;
}
}  // namespace

void InstallSignalHandlers() {
  struct sigaction action = {};
  action.sa_handler = OnHangup;
  sigemptyset(&action.sa_mask);
  sigaction(SIGHUP, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  // Past the file-size limit a write fails with EFBIG, which the game
  // handles like a full disk, instead of the signal killing the door.
  std::signal(SIGXFSZ, SIG_IGN);
}

bool HangupSignalled() {
  return hangup != 0;
}
