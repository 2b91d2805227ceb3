// The node's console with watchers on its socket: each gets the call's
// status and the whole screen, then the changes; their keys join the sysop
// key path (never the shell's); one that stops reading is caught up when
// it reads again, never let go for it.
#include "watch/watched_console.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "app/startup.h"
#include "door/door.h"
#include "door/door_end.h"
#include "game/game.h"
#include "support/fakes.h"
#include "support/game_directory.h"
#include "support/scratch_directory.h"
#include "term/key_decoder.h"

namespace {
// A sysop's watcher at the other end of the node's socket.
struct TestWatcher {
  explicit TestWatcher(const std::filesystem::path& path) : fd(ConnectToNode(path)) {}
  // Reads what has come; the status line first, then frames onto `screen`.
  void Take() {
    char buffer[65536];
    while (true) {
      pollfd ready{fd.Get(), POLLIN, 0};
      if (poll(&ready, 1, 0) != 1) return;
      ssize_t n = read(fd.Get(), buffer, sizeof buffer);
      if (n <= 0) {
        closed = true;
        return;
      }
      std::string_view bytes(buffer, n);
      if (!status) {
        size_t end = (line += bytes).find('\n');
        if (end == std::string::npos) continue;
        status = ParseStatusLine(std::string_view(line).substr(0, end));
        bytes = std::string_view(line).substr(end + 1);
      }
      ScreenFrameReader::Events events = reader.Read(bytes, screen);
      ASSERT_TRUE(events.ok);
      if (events.cursorVisible) cursorVisible = *events.cursorVisible;
      received += n;
    }
  }
  void Press(const LocalKey& key) {
    std::string frame;
    AppendKey(key, frame);
    ASSERT_EQ(write(fd.Get(), frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
  }
  UniqueFd fd;
  std::string line;
  std::optional<NodeStatus> status;
  CellScreen screen;
  ScreenFrameReader reader;
  size_t received = 0;
  bool cursorVisible = true;
  bool closed = false;
};

class WatchedConsoleTest : public ::testing::Test {
 protected:
  WatchedConsoleTest() {
    std::string why;
    auto socket = NodeSocket::Open(game.path, 1, why);
    EXPECT_TRUE(socket) << why;
    path = socket->Path();
    console = std::make_unique<WatchedConsole>(inner, std::move(socket));
    console->DescribeWith([] { return NodeStatus{1, "Blade", 42, "the main menu"}; });
  }
  // The node waits (which wakes for the socket), looks at its keys, and
  // brings the screens up to date.
  // What the door's wait does once it wakes: the console is looked at,
  // with no new picture.
  void NodeWaits() {
    console->InputPoll();
    console->PeekKey();
  }
  void NodeLooks() {
    NodeWaits();
    console->Present();
  }

  ScratchDirectory game{"watched"};
  FakeClock clock;
  ScriptedConsole inner{clock};
  std::filesystem::path path;
  std::unique_ptr<WatchedConsole> console;
};
}  // namespace

TEST_F(WatchedConsoleTest, WatchersSeeTheSameScreenFromTheWholePictureOn) {
  console->Screen().Write("\x1b[2;5HThe arena");
  TestWatcher early(path);
  NodeLooks();
  console->Screen().Write("\x1b[10;1HFight!");
  TestWatcher late(path);
  NodeLooks();
  console->Screen().PutText(25, 2, "Blade", 0x1b);
  NodeLooks();
  for (TestWatcher* watcher : {&early, &late}) {
    watcher->Take();
    ASSERT_TRUE(watcher->status);
    EXPECT_EQ(watcher->status->player, "Blade");
    EXPECT_EQ(watcher->status->activity, "the main menu");
    EXPECT_TRUE(watcher->screen.SameCells(console->Screen()));
    EXPECT_EQ(watcher->screen.Col(), console->Screen().Col());
  }
  EXPECT_EQ(console->Watchers(), 2u);
  EXPECT_EQ(inner.statusLines.back().substr(1, 5), "Blade") << "the node's own console draws too";
}

TEST_F(WatchedConsoleTest, AWatchersKeysReachTheSysopKeyPathButNeverTheShell) {
  TestWatcher watcher(path);
  NodeLooks();
  watcher.Press({ScanKeyText(AltScanCode('j')), true});
  watcher.Press({ScanKeyText(AltScanCode('c')), true});
  watcher.Press({"x", false});
  pollfd wakes = console->InputPoll();
  ASSERT_EQ(poll(&wakes, 1, 5000), 1) << "a watcher's key wakes the node's wait";
  const LocalKey* key = console->PeekKey();
  ASSERT_TRUE(key);
  EXPECT_TRUE(key->alt);
  EXPECT_EQ(key->ScanCode(), AltScanCode('c')) << "Alt-J was dropped";
  EXPECT_EQ(console->TakeKey().ScanCode(), AltScanCode('c'));
  while (console->PeekKey() == nullptr) {
    wakes = console->InputPoll();
    poll(&wakes, 1, 5000);
  }
  EXPECT_EQ(console->TakeKey().text, "x");
  inner.Type("y");
  EXPECT_EQ(console->TakeKey().text, "y") << "the node's own keyboard still counts";
  EXPECT_EQ(console->PeekKey(), nullptr);
}

// A wait that polled the socket and found nothing there is a look: the
// node does not look again behind it. One that found it ready, or did not
// poll at all, is followed by a look, which takes in the new watcher.
TEST_F(WatchedConsoleTest, AWaitThatFoundTheSocketIdleIsNotLookedBehind) {
  NodeLooks();
  struct Case {
    short revents;
    bool looks;
  } cases[] = {{0, false}, {POLLIN, true}, {Console::kNotPolled, true}};
  std::vector<std::unique_ptr<TestWatcher>> watchers;  // all stay
  for (const Case& c : cases) {
    pollfd wait = console->InputPoll();
    size_t before = console->Watchers();
    watchers.push_back(std::make_unique<TestWatcher>(path));  // after the wait ended
    wait.revents = c.revents;
    console->InputPolled(wait);
    console->PeekKey();
    EXPECT_EQ(console->Watchers(), before + (c.looks ? 1 : 0)) << "revents " << c.revents;
    NodeLooks();
    EXPECT_EQ(console->Watchers(), before + 1) << "the next wait's look takes it in";
  }
}

TEST_F(WatchedConsoleTest, AWatcherThatStopsReadingIsCaughtUpWhenItReadsAgain) {
  TestWatcher stalled(path), reading(path);
  NodeLooks();
  // Screen after screen, far more than the socket holds; the cursor shown
  // and hidden, and tones, while the stalled watcher reads nothing.
  size_t mostUnsent = 0;
  for (int i = 0; i < 2000; ++i) {
    console->Screen().Write(i % 2 ? "\x1b[2J" : "\x1b[1;1H" + std::string(1920, 'A' + i % 26));
    console->SetCursorVisible(i % 3 != 0);
    console->Tone();
    NodeLooks();  // never blocks: the test would hang here
    reading.Take();
    mostUnsent = std::max(mostUnsent, console->Unsent());
  }
  console->Screen().Write("\x1b[12;30HThe last screen\x1b[14;7H");
  console->SetCursorVisible(false);
  NodeLooks();
  EXPECT_EQ(console->Watchers(), 2u) << "the stalled watcher is still attached";
  EXPECT_LE(mostUnsent, 2 * 25 * (4 + 2 * 80 + 3u)) << "a picture or so each, not every screen";
  // Caught up in the node's waits alone, while it draws nothing new.
  for (int look = 0; look < 100 && !stalled.screen.SameCells(console->Screen()); ++look) {
    stalled.Take();
    NodeWaits();
  }
  stalled.Take();
  reading.Take();
  for (TestWatcher* watcher : {&stalled, &reading}) {
    SCOPED_TRACE(watcher == &stalled ? "stalled" : "reading");
    EXPECT_FALSE(watcher->closed);
    EXPECT_TRUE(watcher->screen.SameCells(console->Screen()));
    EXPECT_EQ(watcher->screen.Row(), 14);
    EXPECT_EQ(watcher->screen.Col(), 7);
    EXPECT_FALSE(watcher->cursorVisible);
  }
  EXPECT_EQ(stalled.screen.Text(12, 30, 15), "The last screen");
}

TEST_F(WatchedConsoleTest, WatchersPastTheMostAreToldSoAndClosed) {
  std::vector<std::unique_ptr<TestWatcher>> watchers;
  for (size_t i = 0; i <= WatchedConsole::kMostWatchers; ++i)
    watchers.push_back(std::make_unique<TestWatcher>(path));
  NodeLooks();
  EXPECT_EQ(console->Watchers(), WatchedConsole::kMostWatchers);
  TestWatcher& refused = *watchers.back();
  char said[128] = {};
  ASSERT_GT(read(refused.fd.Get(), said, sizeof said - 1), 0);
  EXPECT_STREQ(said, "refused: the node has as many watchers as it takes\n");
  EXPECT_EQ(read(refused.fd.Get(), said, sizeof said), 0) << "and closed";
  watchers.front()->Take();
  EXPECT_TRUE(watchers.front()->status) << "the first are watching";
}

TEST_F(WatchedConsoleTest, AFloodOfKeysIsBoundedAndABadFrameDetaches) {
  TestWatcher flooding(path), garbling(path);
  NodeLooks();
  std::string frames;
  for (int i = 0; i < 1000; ++i) AppendKey({"z", false}, frames);
  ASSERT_EQ(write(flooding.fd.Get(), frames.data(), frames.size()),
            static_cast<ssize_t>(frames.size()));
  ASSERT_EQ(write(garbling.fd.Get(), "garbage", 7), 7);
  pollfd wakes = console->InputPoll();
  ASSERT_EQ(poll(&wakes, 1, 5000), 1);
  ASSERT_TRUE(console->PeekKey());
  size_t queued = 0;
  while (!console->TakeKey().text.empty()) ++queued;
  EXPECT_GE(queued, 1u);
  EXPECT_LE(queued, WatchedConsole::kMostKeys) << "the keys past the bound are dropped";
  EXPECT_EQ(console->Watchers(), 1u) << "the garbling watcher is gone";
}

namespace {
// A whole remote call played by a scripted caller, with a sysop watching
// it throughout or not; what the caller was sent.
std::string CallersBytes(bool watched) {
  std::filesystem::path dir = MakeGameDirectory();
  FakeClock clock;
  ScriptedConsole keyboard{clock};
  keyboard.hasTerminal = false;
  std::string why;
  std::unique_ptr<WatchedConsole> sysop;
  if (watched) sysop = std::make_unique<WatchedConsole>(keyboard, NodeSocket::Open(dir, 1, why));
  std::optional<TestWatcher> watcher;
  if (watched) watcher.emplace(NodeSocketPath(dir, 1));
  FakeLink* link = nullptr;
  Door door(sysop ? static_cast<Console&>(*sysop) : keyboard, clock, [&](int) {
    auto fake = std::make_unique<FakeLink>(clock);
    link = fake.get();
    return fake;
  });
  clock.nextEvent = [&] { return link ? link->NextEvent() : std::nullopt; };
  if (watcher) clock.onWait = [&](microseconds) { watcher->Take(); };
  ScriptedRandom random;
  Game game(door, random);
  game.dataDir = dir;
  game.session.portText = "1";
  std::string sent;
  try {
    StartDoor(game);
    int second = 1;
    for (const char* key : {"y", "n", " ", "o", "h", " ", "s", "q", "q", "x"})
      link->Type(key, std::chrono::seconds(second++));
    PlayCall(game);
  } catch (const DoorEnd&) {
    sent = link->sent;
  }
  if (watcher) {
    watcher->Take();
    EXPECT_TRUE(watcher->status) << "the sysop watched";
    EXPECT_TRUE(watcher->screen.SameCells(keyboard.Screen())) << "to the end of the call";
  }
  std::filesystem::remove_all(dir);
  return sent;
}
}  // namespace

TEST(WatchedCall, TheCallerGetsTheSameBytesWhetherWatchedOrNot) {
  std::string unwatched = CallersBytes(false);
  EXPECT_NE(unwatched.find("igh scores"), std::string::npos) << "the call went round the game";
  EXPECT_EQ(CallersBytes(true), unwatched);
}
