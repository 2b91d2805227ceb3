// Two calls of the real binary in a fresh game directory.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <span>

#include "store/file_lock.h"
#include "store/player_store.h"
#include "support/pty_session.h"
#include "support/real_call.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Plays one local call: to the main menu, the top ten, and out.
void PlayCallWithTopTen(const fs::path& dir, std::string& output) {
  PtySession game(dir, {});
  ASSERT_TRUE(PlayToMainMenu(game)) << game.output;
  game.Send("o");
  ASSERT_TRUE(game.Answer("uit to main", "h")) << game.output;
  ASSERT_TRUE(game.Answer("press any key to continue", " ")) << game.output;
  ASSERT_TRUE(game.Answer("uit to BBS", "q")) << game.output;
  ASSERT_TRUE(game.Answer("return to", "x")) << game.output;
  EXPECT_EQ(game.Wait(), 0);
  output = game.output;
}

TEST(PlayerFilesEndToEnd, FirstCallCreatesTheFilesAndTheSecondWelcomesBack) {
  fs::path dir = MakeGameDirectory();
  for (const char* name : {"USER.LST", "GAME.DAT", "SCORE.BLT"}) fs::remove(dir / name);
  std::string first, second;
  PlayCallWithTopTen(dir, first);
  EXPECT_NE(first.find("a new warrior enters the SANDREAVERS!"), std::string::npos);
  EXPECT_NE(first.find("TOP TEN"), std::string::npos);
  for (const char* name : {"USER.LST", "GAME.DAT", "SCORE.BLT"})
    EXPECT_TRUE(fs::exists(dir / name)) << name;
  EXPECT_GT(fs::file_size(dir / "GAME.DAT"), 0u);
  EXPECT_GT(fs::file_size(dir / "SCORE.BLT"), 0u);

  PlayCallWithTopTen(dir, second);
  EXPECT_NE(second.find("Welcome back"), std::string::npos);
  EXPECT_EQ(second.find("a new warrior"), std::string::npos);
  fs::remove_all(dir);
}

}  // namespace

namespace {

// Answers the warning and the instructions' question, then waits for
// `text`; false when one never shows.
bool AnswerUntil(PtySession& game, const char* text) {
  for (const StartUpScreen& screen : std::span(kStartUpScreens).first(2))
    if (!game.Answer(screen.shows, screen.answer)) return false;
  return game.WaitForReply(text);
}

std::vector<std::string> FileNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The door started with a file-size limit (ulimit -f) in force.
struct LimitedFileSize {
  explicit LimitedFileSize(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~LimitedFileSize() { setrlimit(RLIMIT_FSIZE, &saved); }
  rlimit saved{};
};

TEST(PlayerFilesEndToEnd, AFileSizeLimitIsAnErrorLikeAFullDisk) {
  GameDirectory dir;
  std::string records;
  for (int i = 0; i < 200; ++i)
    records += "\"Player " + std::to_string(i) + "\",0,0,100,20,20,0,0,0\r\n";
  dir.Write("GAME.DAT", records);
  const auto before = FileNames(dir.path);
  std::unique_ptr<PtySession> game;
  {
    LimitedFileSize limit(records.size());
    game = std::make_unique<PtySession>(dir.path, std::vector<std::string>{});
  }
  ASSERT_TRUE(AnswerUntil(*game, "File too large")) << game->output;
  EXPECT_EQ(game->Wait(), 1) << "a clear error, not a death by signal";
  EXPECT_NE(game->output.find("Cannot use the player file " + (dir.path / "GAME.DAT").string()),
            std::string::npos);
  EXPECT_EQ(dir.Read("GAME.DAT"), records) << "the last good file is kept";
  std::vector<std::string> after = FileNames(dir.path);
  // USER.LST, the lock file, nodes/ (the folder of the nodes' sockets) and
  // the log stay for good.
  for (const char* lasting : {"USER.LST", "GAME.LCK", "nodes", "sandreavers.log"})
    after.erase(std::remove(after.begin(), after.end(), lasting), after.end());
  EXPECT_EQ(after, before) << "no temporary file is left";
}

// A save that meets a full disk (a file-size limit here) is told to the
// caller, tried again, and then ends the call with the file named and a
// failure status; the last good file is kept.
TEST(PlayerFilesEndToEnd, ASaveThatMeetsAFullDiskIsToldToTheCaller) {
  GameDirectory dir;
  std::string first;
  PlayCallWithTopTen(dir.path, first);
  const std::string saved = dir.Read("GAME.DAT");
  std::unique_ptr<PtySession> game;
  {
    LimitedFileSize limit(saved.size() - 1);
    game = std::make_unique<PtySession>(dir.path, std::vector<std::string>{});
  }
  ASSERT_TRUE(PlayToMainMenu(*game)) << game->output;
  game->Send("q");
  EXPECT_EQ(game->Wait(), 1) << game->output;
  EXPECT_NE(game->output.find("Your warrior could not be saved: cannot write: File too large"),
            std::string::npos)
      << game->output;
  EXPECT_NE(game->output.find("ERROR: Cannot use the player file"), std::string::npos);
  EXPECT_EQ(dir.Read("GAME.DAT"), saved);
}

// GAME.DAT as a FIFO that nobody writes: the door refuses it by name at
// once, instead of blocking in a read that no hang-up or signal ends.
TEST(PlayerFilesEndToEnd, AFifoInPlaceOfGameDatEndsTheCallByName) {
  GameDirectory dir;
  fs::remove(dir.path / "GAME.DAT");
  ASSERT_EQ(mkfifo((dir.path / "GAME.DAT").c_str(), 0644), 0);
  PtySession game(dir.path, {});
  ASSERT_TRUE(AnswerUntil(game, "not a file but a FIFO")) << game.output;
  EXPECT_EQ(game.Wait(), 1) << game.output;
  EXPECT_NE(game.output.find("Cannot use the player file " + (dir.path / "GAME.DAT").string()),
            std::string::npos)
      << game.output;
}

// While another node holds the player files, the BBS's SIGTERM still ends
// the call.
TEST(PlayerFilesEndToEnd, WaitingForTheLockEndsOnSigterm) {
  GameDirectory dir;
  FileLock otherNode(dir.path / kPlayerFilesLock);
  PtySession game(dir.path, {});
  // The title reaches the screen when the door first pauses for the lock.
  ASSERT_TRUE(AnswerUntil(game, "In an arid desert land")) << game.output;
  kill(game.Pid(), SIGTERM);
  EXPECT_EQ(game.Wait(), 0) << "the call ends as on a lost carrier";
}

}  // namespace
