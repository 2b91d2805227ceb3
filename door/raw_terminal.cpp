#include "door/raw_terminal.h"

#include <csignal>

namespace {

// A door started in the background of its terminal must still be able to
// set it, rather than be stopped by SIGTTOU.
int SetQuietly(int fd, const termios& settings) {
  struct sigaction ignore = {}, old = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGTTOU, &ignore, &old);
  int result = tcsetattr(fd, TCSANOW, &settings);
  sigaction(SIGTTOU, &old, nullptr);
  return result;
}

}  // namespace

std::optional<termios> MakeRaw(int fd) {
  termios saved;
  if (tcgetattr(fd, &saved) != 0) return std::nullopt;
  termios raw = saved;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  SetQuietly(fd, raw);
  return saved;
}

void RestoreTerminal(int fd, const std::optional<termios>& saved) {
  if (saved) SetQuietly(fd, *saved);
}
