#include "door/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "link/raw_terminal.h"

namespace {
// Alternate screen, no automatic wrap (so the status line's last cell can
// be written), hidden cursor.
constexpr std::string_view kTakeOver = "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[0m\x1b[2J";
constexpr std::string_view kNormalModes = "\x1b[0m\x1b[?7h\x1b[?25h";
constexpr std::string_view kLeaveScreen = "\x1b[?1049l";
// Erases the door's picture before the terminal is handed back: one without
// an alternate screen would otherwise keep it, and a message printed after
// the call (a fatal error the door's screen already shows) would stand twice.
constexpr std::string_view kErasePicture = "\x1b[0m\x1b[2J";

// The terminal to restore when the program dies of a signal, and its own
// settings. A signal may come between any two instructions, so the
// descriptor is set only while the settings beside it are whole: it is taken
// away before they change and given back once they have.
std::atomic<int> crashFd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");
termios crashSaved;
// The same for the output's flags, while the console has made it
// non-blocking.
std::atomic<int> crashOutFd{-1};
int crashOutFlags;

void RestoreOnCrashOf(int fd, const termios& saved) {
  crashFd.store(-1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  crashSaved = saved;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  crashFd.store(fd);
}

void RestoreOnCrash(int sig) {
  if (int fd = crashFd.load(); fd >= 0) {
    (void)!write(fd, kNormalModes.data(), kNormalModes.size());
    (void)!write(fd, kLeaveScreen.data(), kLeaveScreen.size());
    tcsetattr(fd, TCSANOW, &crashSaved);
  }
  if (int fd = crashOutFd.load(); fd >= 0) fcntl(fd, F_SETFL, crashOutFlags);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

std::string MoveTo(int row, int col) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}
}  // namespace

TerminalConsole::TerminalConsole(int inFd, int outFd, Clock& clock)
    : in_(inFd), out_(outFd), keyboard_(clock) {
  saved_ = MakeRaw(in_);
  if (saved_) RestoreOnCrashOf(in_, *saved_);
  TakeOver();
}

void TerminalConsole::RestoreTerminalOnCrash() {
  for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) std::signal(sig, RestoreOnCrash);
}

TerminalConsole::~TerminalConsole() {
  if (raw_) {
    Write(kErasePicture);
    LetGo(kLeaveScreen);
  } else {
    Write(kLeaveScreen);
  }
  crashFd.store(-1);
}

void TerminalConsole::TakeOver() {
  raw_ = true;
  int flags = fcntl(out_, F_GETFL);
  if (flags >= 0 && !(flags & O_NONBLOCK)) {
    crashOutFd.store(-1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    crashOutFlags = flags;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (fcntl(out_, F_SETFL, flags | O_NONBLOCK) == 0) {
      outFlags_ = flags;
      crashOutFd.store(out_);
    }
  }
  pending_.clear();  // the picture starts again
  Write(kTakeOver);
  cursorShown_ = cursorVisible_;  // as before: the take-over hides it until told
  shown_.fill({});
  coding_.Forget();
}

void TerminalConsole::RestoreOutputFlags() {
  crashOutFd.store(-1);
  if (outFlags_ >= 0) fcntl(out_, F_SETFL, outFlags_);
  outFlags_ = -1;
}

// The terminal in its normal modes, still showing the door's screen with
// the cursor where the door left it (the sysop's shell starts there).
void TerminalConsole::ReleaseTerminal() {
  if (raw_) LetGo("");
}

// What the terminal does not take now is left: the door goes on.
void TerminalConsole::LetGo(std::string_view last) {
  Write(MoveTo(screen_.Row(), screen_.Col()) + std::string(kNormalModes) + std::string(last));
  RestoreOutputFlags();
  RestoreTerminal(in_, saved_);
  raw_ = false;
}

void TerminalConsole::ReclaimTerminal() {
  MakeRaw(in_);
  TakeOver();
  Present();
}

void TerminalConsole::Redraw() {
  if (raw_) TakeOver();
}

void TerminalConsole::Write(std::string_view bytes) {
  pending_.append(bytes);
  Flush();
}

// A full terminal is asked whether it has drained rather than written to:
// a write it refuses costs more, once a second for as long as it stays full.
void TerminalConsole::Flush() {
  if (pending_.empty() || (refused_ && !Drained())) return;
  refused_ = false;
  while (!pending_.empty()) {
    ssize_t n = write(out_, pending_.data(), pending_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      refused_ = true;
      return;
    }
    if (n <= 0) {
      pending_.clear();  // the sysop's terminal is gone: nothing to show
      return;
    }
    pending_.erase(0, static_cast<size_t>(n));
  }
}

bool TerminalConsole::Drained() {
  pollfd fd{out_, POLLOUT, 0};
  int ready;
  while ((ready = poll(&fd, 1, 0)) < 0 && errno == EINTR) {
  }
  // An error or a hang-up is for the write to find: the terminal is gone.
  return ready != 0;
}

// Whatever the keyboard has sent, without waiting for more: an unfinished
// sequence waits in the keyboard until its rest comes or its moment passes.
void TerminalConsole::ReadAvailable() {
  std::string bytes;
  char buffer[256];
  while (!eof_ && raw_) {
    pollfd fd{in_, POLLIN, 0};
    if (poll(&fd, 1, 0) <= 0) break;
    ssize_t n = read(in_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;  // shares the output's flags
    if (n <= 0) {
      eof_ = true;  // the keyboard is gone; polling it would spin
      break;
    }
    bytes.append(buffer, n);
  }
  keyboard_.Type(bytes);
}

const LocalKey* TerminalConsole::PeekKey() {
  if (!keyboard_.Peek() && (lookAgain_ || ++peeksSinceLook_ >= kPeeksBetweenLooks)) {
    lookAgain_ = false;
    peeksSinceLook_ = 0;
    ReadAvailable();
  }
  return keyboard_.Peek();
}

LocalKey TerminalConsole::TakeKey() {
  if (!PeekKey()) return {};
  return keyboard_.Take();
}

// A terminal still behind waits; the picture it gets once it takes more is
// what changed since what it was last sent.
void TerminalConsole::Present() {
  if (!raw_) return;
  Flush();
  if (!pending_.empty()) return;
  std::string out;
  if (cursorShown_ != cursorVisible_)
    out += (cursorShown_ = cursorVisible_) ? "\x1b[?25h" : "\x1b[?25l";
  for (int row = 1; row <= CellScreen::kRows; ++row)
    coding_.DrawRow(row, shown_[row - 1], screen_.RowCells(row), out);
  if (cursorVisible_)
    coding_.MoveTo({screen_.Row(), screen_.Col()}, shown_[screen_.Row() - 1], out);
  if (!out.empty()) Write(out);
}

void TerminalConsole::SetCursorVisible(bool visible) {
  cursorVisible_ = visible;
  Flush();
  if (!pending_.empty()) return;
  Write(visible ? "\x1b[?25h" : "\x1b[?25l");
  cursorShown_ = visible;
}

// A tone is of its moment: a terminal still behind does not hear it later.
void TerminalConsole::Tone() {
  Flush();
  if (pending_.empty()) Write("\a");
}
