#include "link/raw_terminal.h"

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

// Sets what `change` makes of the terminal's settings; returns them as they
// were.
template <typename Change>
std::optional<termios> Switch(int fd, Change change) {
  termios saved;
  if (tcgetattr(fd, &saved) != 0) return std::nullopt;
  termios raw = saved;
  change(raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  SetQuietly(fd, raw);
  return saved;
}

}  // namespace

std::optional<termios> MakeRaw(int fd) {
  return Switch(fd, [](termios& raw) { cfmakeraw(&raw); });
}

std::optional<termios> MakeRawInput(int fd) {
  return Switch(fd, [](termios& raw) {
    raw.c_lflag &= ~(ICANON | ECHO | ECHOE | ECHOK | ECHONL | ISIG | IEXTEN);
    raw.c_iflag &= ~(ICRNL | INLCR | IGNCR);
    raw.c_oflag &= ~OPOST;
  });
}

void RestoreTerminal(int fd, const std::optional<termios>& saved) {
  if (saved) SetQuietly(fd, *saved);
}
