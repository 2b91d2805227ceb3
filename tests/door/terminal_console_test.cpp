// The sysop's keyboard on a real terminal: its keys are read without ever
// waiting inside the console, and a lone ESC is told from an Alt key or a
// sequence by the door's clock, after the same wait as the caller's. A
// terminal nobody reads costs the idle door no writes, and read again it
// shows the screen of the moment. A crash gives the terminal back what the
// console took.
#include "door/terminal_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "door/door.h"
#include "game/door_tables.h"
#include "support/fakes.h"
#include "support/scratch_directory.h"
#include "support/sysop_terminal.h"
#include "support/terminal_settings.h"
#include "term/colours.h"
#include "term/key_reader.h"
#include "watch/watched_console.h"

namespace {

constexpr auto kWait = KeyReader::kEscapeWait;

// A console on the far side of a pseudo-terminal; the near side types and
// takes away whatever the console draws, so its writes never fill the line.
struct TerminalKeys : testing::Test {
  TerminalKeys() {
    if (openpty(&near, &far, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("no pty");
    drain = std::thread([this] {
      char buffer[4096];
      while (!stop) {
        pollfd fd{near, POLLIN, 0};
        if (poll(&fd, 1, 50) > 0 && read(near, buffer, sizeof buffer) <= 0) return;
      }
    });
    console = std::make_unique<TerminalConsole>(far, far, clock);
  }
  ~TerminalKeys() override {
    console.reset();
    stop = true;
    drain.join();
    close(near);
    close(far);
  }
  // The sysop types `bytes`; returns once the console's side can read them.
  void Type(std::string_view bytes) {
    ASSERT_EQ(write(near, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    pollfd fd{far, POLLIN, 0};
    ASSERT_EQ(poll(&fd, 1, 10'000), 1) << "the typed bytes never arrived";
  }
  // The key the console reads now, without the clock moving ("" for none),
  // as the door looks after each of its waits.
  std::string KeyNow() {
    console->InputPoll();
    const LocalKey* key = console->PeekKey();
    if (!key) return "";
    alt = key->alt;
    return console->TakeKey().text;
  }

  FakeClock clock;
  int near = -1, far = -1;
  std::atomic<bool> stop = false;
  std::thread drain;
  std::unique_ptr<TerminalConsole> console;
  bool alt = false;
};

}  // namespace

TEST_F(TerminalKeys, ALoneEscapeIsEscapeOnceTheWaitHasPassedOnTheDoorsClock) {
  Type("\x1b");
  EXPECT_EQ(KeyNow(), "") << "the console does not wait for the rest itself";
  EXPECT_EQ(console->TimeToKey(), kWait);
  clock.Advance(kWait - 1us);
  EXPECT_EQ(KeyNow(), "");
  EXPECT_EQ(console->TimeToKey(), 1us);
  clock.Advance(1us);
  EXPECT_EQ(KeyNow(), "\x1b");
  EXPECT_FALSE(alt);
  EXPECT_EQ(console->TimeToKey(), std::nullopt);
  EXPECT_EQ(KeyNow(), "");
}

TEST_F(TerminalKeys, ASequenceSplitAcrossReadsIsOneKeyWithinTheWait) {
  Type("\x1b");
  EXPECT_EQ(KeyNow(), "");
  clock.Advance(20ms);
  Type("[");
  EXPECT_EQ(KeyNow(), "");
  clock.Advance(20ms);
  Type("A");
  EXPECT_EQ(KeyNow(), ScanKeyText(scan::kUp));
  EXPECT_FALSE(alt);
  EXPECT_EQ(KeyNow(), "");
}

// The wait runs from the ESC's reading: bytes that keep coming do not
// stretch it.
TEST_F(TerminalKeys, ASequenceTooSlowToFinishIsEscapeAndItsBytes) {
  Type("\x1b[");
  EXPECT_EQ(KeyNow(), "");
  clock.Advance(30ms);
  Type("1");
  EXPECT_EQ(KeyNow(), "");
  clock.Advance(20ms);
  EXPECT_EQ(KeyNow(), "\x1b");
  EXPECT_EQ(KeyNow(), "[");
  EXPECT_EQ(KeyNow(), "1");
}

TEST_F(TerminalKeys, EscapeAndAKeyIsAnAltKeyAtOnceOrWithinTheWait) {
  struct Case {
    std::string bytes;
    int code;
  } cases[] = {{"\x1b"
                "c",
                46},
               {"\x1bX", 45},
               {"\x1b=", 131},
               {"\x1b-", 130}};
  for (const Case& c : cases) {
    Type(c.bytes);
    EXPECT_EQ(KeyNow(), ScanKeyText(c.code)) << c.bytes.substr(1);
    EXPECT_TRUE(alt) << c.bytes.substr(1);
  }
  Type("\x1b");
  EXPECT_EQ(KeyNow(), "");
  clock.Advance(kWait - 1us);
  Type("h");
  EXPECT_EQ(KeyNow(), ScanKeyText(35));
  EXPECT_TRUE(alt);
  Type("\x1b");
  EXPECT_EQ(KeyNow(), "");
  clock.Advance(kWait);
  Type("h");
  EXPECT_EQ(KeyNow(), "\x1b") << "too late for Alt-H";
  EXPECT_EQ(KeyNow(), "h");
}

// The door's key wait ends when the ESC is due, to the microsecond, and the
// caller's lone ESC takes exactly as long.
TEST_F(TerminalKeys, TheDoorTakesALoneEscapeAfterTheCallersWait) {
  Door door(*console, clock);
  DoorSession session;
  session.minutesText = "60";
  door.DoorStart(BuildDoorMessages(MakeColours("1"), session), BuildDoorSettings());
  clock.giveUpAt = clock.Now() + 10s;
  Type("\x1b");
  auto start = clock.Now();
  EXPECT_EQ(door.DoorGetKey(), "\x1b");
  EXPECT_EQ(clock.Now() - start, kWait);

  FakeClock callerClock;
  ScriptedConsole callerConsole{callerClock};
  FakeLink* line = nullptr;
  Door remote(callerConsole, callerClock, [&](int) {
    auto fake = std::make_unique<FakeLink>(callerClock);
    line = fake.get();
    return fake;
  });
  session.portText = "1";
  remote.DoorStart(BuildDoorMessages(MakeColours("1"), session), BuildDoorSettings());
  line->Type("\x1b");
  start = callerClock.Now();
  EXPECT_EQ(remote.DoorGetKey(), "\x1b");
  EXPECT_EQ(callerClock.Now() - start, kWait);
}

// The console the door is given when watchers may attach keeps the moment
// of a key begun on the node's own keyboard.
TEST_F(TerminalKeys, OfferedToWatchersTheKeyboardKeepsItsMoment) {
  ScratchDirectory game("watched-keys");
  std::string why;
  auto socket = NodeSocket::Open(game.path, 1, why);
  ASSERT_TRUE(socket) << why;
  WatchedConsole watched(*console, std::move(socket));
  Type("\x1b");
  EXPECT_EQ(watched.PeekKey(), nullptr);
  EXPECT_EQ(watched.TimeToKey(), kWait);
  clock.Advance(kWait);
  ASSERT_TRUE(watched.PeekKey());
  EXPECT_EQ(watched.TakeKey().text, "\x1b");
}

namespace {

// The write calls this thread has made so far, refused ones included. Read
// without streams, whose sanitized parsing writes to a pipe of its own.
long WriteCallsOfThisThread() {
  char text[512] = {};
  int fd = open("/proc/thread-self/io", O_RDONLY);
  if (fd < 0) return -1;
  ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  const char* field = n > 0 ? std::strstr(text, "syscw: ") : nullptr;
  return field ? std::strtol(field + 7, nullptr, 10) : -1;
}

// Whatever `fd` has to read within `wait`, and on until it goes quiet.
std::string ReadWhatComes(int fd, int waitMs) {
  std::string bytes;
  char buffer[4096];
  for (pollfd p{fd, POLLIN, 0}; poll(&p, 1, waitMs) > 0;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    bytes.append(buffer, n);
  }
  return bytes;
}

}  // namespace

// A local terminal nobody reads is filled by screen after screen; the door
// then idles at a key wait, its status line ticking, and for half a minute
// tries no write to it. Read again, the terminal gets the door's screen as
// it stands.
TEST(UnreadTerminal, AnIdleDoorTriesNoWriteUntilTheTerminalDrains) {
  int near = -1, far = -1;
  ASSERT_EQ(openpty(&near, &far, nullptr, nullptr, nullptr), 0);
  FakeClock clock;
  std::string drawn;
  {
    TerminalConsole console(far, far, clock);
    Door door(console, clock);
    DoorSession session;
    session.minutesText = "60";
    door.DoorStart(BuildDoorMessages(MakeColours("1"), session), BuildDoorSettings());
    // Screen after screen, until the console is behind and the terminal
    // opens no room for a tenth of a second.
    auto full = [&] {
      pollfd room{far, POLLOUT, 0};
      return console.OutputPoll().fd >= 0 && poll(&room, 1, 100) == 0;
    };
    for (int i = 0; !full(); ++i) {
      ASSERT_LT(i, 1000) << "the terminal never filled";
      door.DoorClearScreen();
      for (int row = 1; row < 24; ++row) door.DoorPrintLine(std::string(79, 'A' + i % 26));
      console.Present();
    }
    door.DoorClearScreen();
    door.DoorPrint("Waiting for the sysop's key");

    const long before = WriteCallsOfThisThread();
    ASSERT_GE(before, 0) << "no write count for this thread";
    long idleWrites = -1;
    const auto start = clock.Now();
    clock.giveUpAt = start + 60s;
    clock.onWait = [&](microseconds) {
      if (idleWrites >= 0 || clock.Now() - start < 30s) return;
      idleWrites = WriteCallsOfThisThread() - before;
      ASSERT_EQ(write(near, "x", 1), 1);  // the sysop's key ends the wait
    };
    EXPECT_EQ(door.DoorGetKey(), "x");
    EXPECT_EQ(idleWrites, 0) << "writes tried while the terminal was full";
    clock.onWait = nullptr;

    // Read again: what was refused, then what changed since.
    for (int round = 0; round < 100; ++round) {
      std::string got = ReadWhatComes(near, 50);
      console.Present();
      if (got.empty() && console.OutputPoll().fd < 0) break;
      drawn += got;
    }
    drawn += ReadWhatComes(near, 50);
    SysopTerminal terminal;
    terminal.Follow(drawn);
    for (int row = 1; row <= CellScreen::kRows; ++row)
      EXPECT_EQ(terminal.Row(row), Cp437ToUtf8(console.Screen().RowText(row))) << "row " << row;
  }
  close(near);
  close(far);
}

namespace {

struct AfterCrash {
  termios before{};   // the terminal's settings before the child used it
  termios after{};    // and once the child died
  int flags = -1;     // the terminal's file flags once the child died
  std::string drawn;  // what the child wrote to the terminal
};

// Runs `use` in a child process on a fresh pseudo-terminal, with the crash
// handlers installed, then kills the child with SIGABRT.
AfterCrash CrashAfter(const std::function<void(int terminal, Clock& clock)>& use) {
  int near = -1, far = -1;
  if (openpty(&near, &far, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("no pty");
  AfterCrash result;
  tcgetattr(far, &result.before);
  pid_t child = fork();
  if (child == 0) {
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    TerminalConsole::RestoreTerminalOnCrash();
    FakeClock clock;
    use(far, clock);
    std::abort();
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << "status " << status;
  tcgetattr(far, &result.after);
  result.flags = fcntl(far, F_GETFL);
  char buffer[4096];
  for (pollfd fd{near, POLLIN, 0}; poll(&fd, 1, 0) > 0;) {
    ssize_t n = read(near, buffer, sizeof buffer);
    if (n <= 0) break;
    result.drawn.append(buffer, n);
  }
  close(near);
  close(far);
  return result;
}

}  // namespace

// A console that dies with the terminal in raw mode gives it back its own
// settings and its normal screen; once the console is gone, a crash leaves
// the terminal as whoever set it last has it.
TEST(TerminalCrash, RestoresTheSettingsOnlyOfATerminalAConsoleHolds) {
  AfterCrash held = CrashAfter([](int terminal, Clock& clock) {
    TerminalConsole console(terminal, terminal, clock);
    std::abort();  // while the console holds the terminal in raw mode
  });
  EXPECT_TRUE(SameTerminalSettings(held.after, held.before));
  EXPECT_TRUE(held.after.c_lflag & ICANON);
  EXPECT_FALSE(held.flags & O_NONBLOCK) << "its writes block again, as they did";
  EXPECT_TRUE(held.drawn.ends_with("\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l")) << held.drawn;

  AfterCrash released = CrashAfter([](int terminal, Clock& clock) {
    { TerminalConsole console(terminal, terminal, clock); }
    termios quiet{};
    tcgetattr(terminal, &quiet);
    quiet.c_lflag &= ~ECHO;
    tcsetattr(terminal, TCSANOW, &quiet);
  });
  EXPECT_TRUE(released.before.c_lflag & ECHO);
  EXPECT_FALSE(released.after.c_lflag & ECHO) << "the console's old settings came back";
  EXPECT_FALSE(released.flags & O_NONBLOCK) << "the console let go of the terminal as found";
}
