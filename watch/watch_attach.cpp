// Attached to a node: its screen drawn in the sysop's terminal, the sysop's
// keys sent to it, until Ctrl-] detaches, the call ends, or a signal comes.
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "base/system_clock.h"
#include "door/terminal_console.h"
#include "watch/node_socket.h"
#include "watch/watch.h"

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kDetachKey = "\x1d";  // Ctrl-]
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr size_t kMostUnsent = 4096;

volatile std::sig_atomic_t stopSignal = 0;
void OnStop(int sig) {
  stopSignal = sig;
}

// The stop signals are held back except while the watcher waits, so that
// one coming at any moment ends the wait and then the watch.
sigset_t HoldStopSignals() {
  struct sigaction action = {};
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  sigset_t stops, before;
  sigemptyset(&stops);
  for (int sig : kStopSignals) {
    sigaction(sig, &action, nullptr);
    sigaddset(&stops, sig);
  }
  std::signal(SIGPIPE, SIG_IGN);
  sigprocmask(SIG_BLOCK, &stops, &before);
  return before;
}

bool TerminalTooSmall() {
  winsize size{};
  return ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 &&
         (size.ws_col < CellScreen::kCols || size.ws_row < CellScreen::kRows);
}

enum class End { kDetached, kCallEnded, kBadStream, kSignal };

// The node's frames onto the screen; false once the stream ends or breaks.
bool TakeFrames(int fd, ScreenFrameReader& reader, TerminalConsole& console, End& end) {
  char buffer[16384];
  ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
  if (n < 0) return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
  if (n == 0) {
    end = End::kCallEnded;
    return false;
  }
  ScreenFrameReader::Events events = reader.Read(std::string_view(buffer, n), console.Screen());
  if (!events.ok) {
    end = End::kBadStream;
    return false;
  }
  if (events.cursorVisible) console.SetCursorVisible(*events.cursorVisible);
  if (events.tone) console.Tone();
  return true;
}

// The sysop's keys as frames for the node; false at the detach key. A node
// that takes no keys for a while (its sysop's shell runs) loses those that
// do not fit in `unsent`, whole frames at a time.
bool TakeKeys(TerminalConsole& console, std::string& unsent, End& end) {
  while (console.PeekKey()) {
    LocalKey key = console.TakeKey();
    if (!key.alt && key.text == kDetachKey) {
      end = End::kDetached;
      return false;
    }
    if (unsent.size() < kMostUnsent) AppendKey(key, unsent);
  }
  return true;
}

void SendKeys(int fd, std::string& unsent) {
  if (unsent.empty()) return;
  ssize_t n = send(fd, unsent.data(), unsent.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  if (n > 0) unsent.erase(0, static_cast<size_t>(n));
}

End Watch(int fd, const std::string& firstFrames, const sigset_t& waitMask) {
  SystemClock clock;
  TerminalConsole console(STDIN_FILENO, STDOUT_FILENO, clock);
  ScreenFrameReader reader;
  End end = End::kSignal;
  std::string unsent;  // key frames the node's socket has not taken yet
  if (!reader.Read(firstFrames, console.Screen()).ok) return End::kBadStream;
  console.Present();
  while (!stopSignal) {
    short node = unsent.empty() ? POLLIN : POLLIN | POLLOUT;
    pollfd fds[] = {{fd, node, 0}, console.InputPoll()};
    // A lone ESC is a key once the console's short wait for more has passed.
    std::optional<std::chrono::microseconds> toKey = console.TimeToKey();
    timespec wait{};
    if (toKey) {
      wait.tv_sec = static_cast<time_t>(toKey->count() / 1000000);
      wait.tv_nsec = static_cast<long>(toKey->count() % 1000000) * 1000;
    }
    if (ppoll(fds, 2, toKey ? &wait : nullptr, &waitMask) < 0 && errno != EINTR) break;
    if ((fds[0].revents & ~POLLOUT) && !TakeFrames(fd, reader, console, end)) break;
    if (!TakeKeys(console, unsent, end)) break;
    SendKeys(fd, unsent);
    console.Present();
  }
  return end;
}
}  // namespace

int AttachToNode(const fs::path& dataDir, int node) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "sandreavers watch: watching a node needs a terminal\n");
    return 2;
  }
  if (TerminalTooSmall()) {
    std::fprintf(stderr, "sandreavers watch: the node's screen needs a terminal of 80 x 25\n");
    return 2;
  }
  fs::path path = NodeSocketPath(dataDir, node);
  NodeAnswer answer = AskNode(dataDir, node);
  if (!answer.status) {
    std::fprintf(stderr, "sandreavers watch: node %d: %s\n", node,
                 answer.problem.empty() ? ("no call on it (" + path.string() + ")").c_str()
                                        : answer.problem.c_str());
    return 1;
  }
  if (std::string problem = VersionProblem(*answer.status); !problem.empty()) {
    std::fprintf(stderr, "sandreavers watch: %s\n", problem.c_str());
    return 1;
  }
  TerminalConsole::RestoreTerminalOnCrash();
  sigset_t waitMask = HoldStopSignals();
  End end = Watch(answer.fd.Get(), answer.rest, waitMask);
  answer.fd.Reset();
  switch (end) {
    case End::kDetached:
      std::printf("Detached from node %d; the call goes on.\n", node);
      return 0;
    case End::kCallEnded:
      std::printf("The call on node %d has ended.\n", node);
      return 0;
    case End::kBadStream:
      std::fprintf(stderr, "sandreavers watch: node %d sent what is no screen\n", node);
      return 1;
    case End::kSignal:
      break;
  }
  return 128 + stopSignal;
}
