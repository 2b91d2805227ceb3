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
#include "watch/size_notice.h"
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
volatile std::sig_atomic_t resized = 0;
void OnResize(int) {
  resized = 1;
}

// The stop signals and the terminal's resize are held back except while
// the watcher waits, so that one coming at any moment ends the wait, and
// then the watch or its picture.
sigset_t HoldWatchSignals() {
  struct sigaction action = {};
  sigemptyset(&action.sa_mask);
  sigset_t held, before;
  sigemptyset(&held);
  action.sa_handler = OnStop;
  for (int sig : kStopSignals) {
    sigaction(sig, &action, nullptr);
    sigaddset(&held, sig);
  }
  action.sa_handler = OnResize;
  sigaction(SIGWINCH, &action, nullptr);
  sigaddset(&held, SIGWINCH);
  std::signal(SIGPIPE, SIG_IGN);
  sigprocmask(SIG_BLOCK, &held, &before);
  return before;
}

// The terminal's size as it says (0 x 0 when it does not) into `notice`.
void ReadTerminalSize(SizeNotice& notice, Clock& clock) {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) size = {};
  notice.Resized(size.ws_row, size.ws_col, clock.Now());
}

timespec AsTimespec(std::chrono::microseconds span) {
  return {static_cast<time_t>(span.count() / 1000000),
          static_cast<long>(span.count() % 1000000) * 1000};
}

enum class End { kDetached, kCallEnded, kBadStream, kSignal };

// The node's frames onto its screen; false once the stream ends or breaks.
bool TakeFrames(int fd, ScreenFrameReader& reader, CellScreen& node, TerminalConsole& console,
                End& end) {
  char buffer[16384];
  ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
  if (n < 0) return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
  if (n == 0) {
    end = End::kCallEnded;
    return false;
  }
  ScreenFrameReader::Events events = reader.Read(std::string_view(buffer, n), node);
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
  CellScreen node;  // as the node's frames leave it; the console shows it under the notice
  SizeNotice notice;
  ReadTerminalSize(notice, clock);
  ScreenFrameReader reader;
  End end = End::kSignal;
  std::string unsent;  // key frames the node's socket has not taken yet
  if (!reader.Read(firstFrames, node).ok) return End::kBadStream;
  while (!stopSignal) {
    notice.Draw(node, console.Screen(), clock.Now());
    console.Present();
    short events = unsent.empty() ? POLLIN : POLLIN | POLLOUT;
    pollfd fds[] = {{fd, events, 0}, console.InputPoll(), console.OutputPoll()};
    // A lone ESC is a key once the console's short wait for more has passed;
    // the notice of a terminal grown back goes at its time.
    std::optional<std::chrono::microseconds> wait = console.TimeToKey();
    if (auto toChange = notice.TimeToChange(clock.Now()); toChange && (!wait || *toChange < *wait))
      wait = toChange;
    timespec timeout = AsTimespec(wait.value_or(std::chrono::microseconds(0)));
    if (ppoll(fds, std::size(fds), wait ? &timeout : nullptr, &waitMask) < 0 && errno != EINTR)
      break;
    if (resized) {
      resized = 0;
      ReadTerminalSize(notice, clock);
      console.Redraw();  // a resized terminal may have lost or moved the picture
    }
    if ((fds[0].revents & ~POLLOUT) && !TakeFrames(fd, reader, node, console, end)) break;
    if (!TakeKeys(console, unsent, end)) break;
    SendKeys(fd, unsent);
  }
  return end;
}
}  // namespace

int AttachToNode(const fs::path& dataDir, int node) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "sandreavers watch: watching a node needs a terminal\n");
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
  sigset_t waitMask = HoldWatchSignals();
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
