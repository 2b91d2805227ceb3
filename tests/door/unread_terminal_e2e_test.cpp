// The real binary with a caller on a socket and a local terminal that
// nobody reads: the call goes on, the door ends when the caller hangs up,
// and the terminal, read again, shows the screen of the moment.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "support/pty_session.h"
#include "support/real_call.h"
#include "support/sysop_terminal.h"
#include "term/cell_screen.h"
#include "term/cp437.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
// Into the other menu and back: each key answered by a whole screen, on the
// caller's line and on the local terminal.
struct Key {
  const char* key;
  const char* answer;
};
constexpr Key kRoundTrip[] = {{"o", "uit to main"}, {"q", "uit to BBS"}};

// The keys from the round trip's `first`, each answered before the next is
// sent; how many were.
int Answered(int caller, std::string& seen, int keys, int first = 0) {
  for (int i = first; i < first + keys; ++i) {
    const Key& key = kRoundTrip[i % 2];
    size_t from = seen.size();
    WriteAll(caller, key.key);
    if (!ReadUntil(caller, seen, key.answer, from)) return i - first;
  }
  return keys;
}

// What a terminal shows after `bytes` (its glyphs' UTF-8 aside: the test
// looks at plain text only).
CellScreen Shown(std::string_view bytes) {
  CellScreen screen;
  screen.Write(bytes);
  return screen;
}

// The local terminal shows the caller's 24 rows as they stand (drawn from
// every byte the caller was sent).
void ExpectLocalShowsTheCallersScreen(const std::string& callerBytes, const std::string& local) {
  CellScreen callers = Shown(callerBytes);
  SysopTerminal terminal;
  terminal.Follow(local);
  for (int row = 1; row < CellScreen::kRows; ++row)
    EXPECT_EQ(terminal.Row(row), Cp437ToUtf8(callers.RowText(row))) << "row " << row;
}

bool Zombie(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  size_t end = line.rfind(')');
  return end != std::string::npos && line.substr(end + 2, 1) == "Z";
}
}  // namespace

TEST(UnreadTerminal, NeverHoldsTheCallAndShowsTheCurrentScreenWhenReadAgain) {
  fs::path dir = MakeGameDirectory();
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  int caller = pair[0];
  fcntl(caller, F_SETFD, FD_CLOEXEC);  // the door's hang-up is the caller's close
  std::ofstream(dir / "DOOR32.SYS", std::ios::binary) << Door32Sys(2, pair[1]);
  PtySession sysop(dir, {"--dropfile", (dir / "DOOR32.SYS").string()});
  close(pair[1]);
  std::string seen;
  ASSERT_TRUE(PlayToMainMenu(caller, seen)) << seen;

  // The terminal is not read from here on: screen after screen fills it.
  EXPECT_EQ(Answered(caller, seen, 400), 400);

  // Read again while the door waits for the next key, it gets the screen
  // of the moment at once, without another picture from the door.
  sysop.Drain(500ms);
  ExpectLocalShowsTheCallersScreen(seen, sysop.output);

  // And it follows the next screens as they come.
  size_t from = seen.size();
  WriteAll(caller, "o");
  ASSERT_TRUE(ReadUntil(caller, seen, "uit to main", from));
  sysop.Drain(500ms);
  ExpectLocalShowsTheCallersScreen(seen, sysop.output);

  // Not read again; the caller hangs up while the terminal is full.
  EXPECT_EQ(Answered(caller, seen, 201, 1), 201);
  close(caller);
  auto hungUp = std::chrono::steady_clock::now();
  while (!Zombie(sysop.Pid()) && std::chrono::steady_clock::now() - hungUp < 10s)
    std::this_thread::sleep_for(10ms);
  auto ended = std::chrono::steady_clock::now() - hungUp;
  EXPECT_TRUE(Zombie(sysop.Pid())) << "the door still runs 10 s after the hang-up";
  std::cout << "the door ended "
            << std::chrono::duration_cast<std::chrono::milliseconds>(ended).count()
            << " ms after the hang-up\n";
  EXPECT_EQ(sysop.Wait(), 0);
  fs::remove_all(dir);
}
