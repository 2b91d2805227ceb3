#include "store/player_store.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "store/file_error.h"
#include "store/file_lock.h"
#include "store/game_data.h"
#include "store/print_record.h"
#include "store/score_bulletin.h"
#include "support/other_user.h"
#include "support/scratch_directory.h"

namespace fs = std::filesystem;

namespace {

class PlayerStore : public ::testing::Test {
 protected:
  std::string Read(const char* name) {
    std::ifstream in(dir / name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  void Write(const char* name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }

  ScratchDirectory scratch{"store"};
  fs::path dir = scratch.path;
};

PlayerRecord Played(std::string name, int16_t gold, int16_t kills) {
  PlayerRecord p = NewPlayer(name);
  p.gold = gold;
  p.totalKills = kills;
  p.armour = 2;
  return p;
}

TEST_F(PlayerStore, FreshDirectoryFirstAndSecondCall) {
  Login first = LoginPlayer(dir, "Dusty Rider");
  EXPECT_FALSE(first.returning);
  EXPECT_EQ(first.record, NewPlayer("Dusty Rider"));
  EXPECT_EQ(Read(kGameData), "\"Dusty Rider\",0,0,100,20,20,0,0,0\r\n");
  EXPECT_EQ(Read(kUserList), "\"Dusty Rider\"\r\n");

  StorePlayer(dir, Played("Dusty Rider", 250, 3));
  EXPECT_NE(Read(kScoreBulletin).find("Dusty Rider             250"), std::string::npos);

  Login second = LoginPlayer(dir, "Dusty Rider");
  EXPECT_TRUE(second.returning);
  EXPECT_EQ(second.record, Played("Dusty Rider", 250, 3));
  EXPECT_EQ(Read(kUserList), "\"Dusty Rider\"\r\n");
  EXPECT_EQ(Read(kGameData), RecordLine(Played("Dusty Rider", 250, 3)));
}

TEST_F(PlayerStore, EmptyFilesMeanNoPlayersYet) {
  Write(kGameData, "");
  Write(kUserList, "");
  EXPECT_FALSE(LoginPlayer(dir, "Ann").returning);
  EXPECT_EQ(Read(kUserList), "\"Ann\"\r\n");
  // A save with GAME.DAT gone recreates it rather than failing.
  fs::remove(dir / kGameData);
  StorePlayer(dir, Played("Ann", 1, 1));
  EXPECT_EQ(Read(kGameData), "");
  EXPECT_TRUE(fs::exists(dir / kScoreBulletin));
}

// However the name was stored (capitals, blanks at either end), the login
// finds the player in both files and the save writes back to that record
// under its stored spelling.
TEST_F(PlayerStore, OneRuleFindsThePlayerAtLoginAndSave) {
  for (const char* stored : {"DUSTY RIDER", "Dusty Rider ", " dusty rider"}) {
    const std::string list = "\"Ann\"\r\n\"" + std::string(stored) + "\"\r\n";
    Write(kUserList, list);
    Write(kGameData,
          RecordLine(Played("Ann", 1, 1)) + "\"" + stored + "\",1,2,300,18,24,4,14,1\r\n");
    Login login = LoginPlayer(dir, "Dusty Rider");
    EXPECT_TRUE(login.returning) << stored;
    EXPECT_EQ(login.record, (PlayerRecord{"Dusty Rider", 1, 2, 300, 18, 24, 4, 14, 1})) << stored;
    StorePlayer(dir, Played("Dusty Rider", 999, 99));
    PlayerRecord saved = Played("Dusty Rider", 999, 99);
    saved.name = stored;
    EXPECT_EQ(Read(kGameData), RecordLine(Played("Ann", 1, 1)) + RecordLine(saved)) << stored;
    EXPECT_EQ(Read(kUserList), list) << stored;
  }
}

// Files from other systems and hand edits: CR-only line ends, a value
// beyond 16 bits. The player is still found, nothing is appended.
TEST_F(PlayerStore, AwkwardRecordsAreFoundNotStartedOver) {
  Write(kUserList, "\"Bob\"\r\"Alpha\"\r");
  Write(kGameData, "\"Bob\",0,0,5,20,20,0,0,0\r\"Alpha\",0,1,500,20,99999,3,13,2\r");
  Login login = LoginPlayer(dir, "Alpha");
  EXPECT_TRUE(login.returning);
  EXPECT_EQ(login.record, (PlayerRecord{"Alpha", 0, 1, 500, 20, 32767, 3, 13, 2}));
  EXPECT_EQ(Read(kUserList), "\"Bob\"\r\"Alpha\"\r");
  StorePlayer(dir, login.record);
  EXPECT_EQ(Read(kGameData), "\"Bob\",0,0,5,20,20,0,0,0\r\n\"Alpha\",0,1,500,20,32767,3,13,2\r\n");
}

// A garbled record is the player's still: the login refuses rather than
// start a second warrior under the name, and says which line it is. A line
// that names someone else does not stand in the caller's way.
TEST_F(PlayerStore, AnUnreadableRecordIsNamedNotStartedOver) {
  const std::string garbled =
      "\"Bob\",0,0,5,20,20,0,0,0\r\n\r\n\"alpha \",0,1,5x0,20\r\n\"Cy,0,0\r\n";
  Write(kGameData, garbled);
  try {
    LoginPlayer(dir, "Alpha");
    ADD_FAILURE() << "a second record was made";
  } catch (const FileError& error) {
    EXPECT_EQ(error.file, dir / kGameData);
    EXPECT_EQ(error.reason,
              "line 3 is the record of Alpha but cannot be read (--check names every such line)");
  }
  EXPECT_EQ(Read(kGameData), garbled);
  EXPECT_FALSE(LoginPlayer(dir, "Dee").returning);
  EXPECT_NE(Read(kGameData).find("\"Dee\""), std::string::npos);
}

TEST_F(PlayerStore, GoldBelowZeroIsReadAsZero) {
  Write(kGameData, "\"Ann\",0,0,-50,20,20,0,0,0\r\n");
  EXPECT_EQ(LoginPlayer(dir, "Ann").record.gold, 0);
}

// Backups a sysop made beside the player files survive a login; only the
// game's own leftovers of a killed save are cleared.
TEST_F(PlayerStore, OnlyTheGamesOwnTemporaryFilesAreCleared) {
  const char* kept[] = {"GAME.DAT.201226", "USER.LST.backup", "SCORE.BLT.abcdef",
                        ".GAME.DAT.sandreavers-ab", "GAME.DAT.sandreavers-abcdef"};
  const char* leftovers[] = {".GAME.DAT.sandreavers-Ab12Cd", ".USER.LST.sandreavers-000000",
                             ".SCORE.BLT.sandreavers-zzzzzz"};
  for (const char* name : kept) Write(name, "the sysop's");
  for (const char* name : leftovers) Write(name, "half a save");
  LoginPlayer(dir, "Ann");
  for (const char* name : kept) EXPECT_EQ(Read(name), "the sysop's") << name;
  for (const char* name : leftovers) EXPECT_FALSE(fs::exists(dir / name)) << name;
}

TEST_F(PlayerStore, ALockHeldTooLongEndsTheWaitWithAClearError) {
  LoginPlayer(dir, "Ann");
  FileLock other(dir / kPlayerFilesLock);
  std::chrono::microseconds waited{0};
  int pauses = 0;
  LockWait wait{[&](std::chrono::microseconds pause) {
    waited += pause;
    ++pauses;
  }};
  try {
    StorePlayer(dir, Played("Ann", 5, 5), wait);
    ADD_FAILURE() << "the save went through a held lock";
  } catch (const FileError& error) {
    EXPECT_EQ(error.file, dir / kPlayerFilesLock);
    EXPECT_NE(error.reason.find("locked for 30 seconds"), std::string::npos) << error.reason;
  }
  EXPECT_GE(waited, kLockWaitLimit);
  EXPECT_LT(waited, kLockWaitLimit + std::chrono::seconds(1));
  EXPECT_LT(pauses, 1000) << "no busy waiting";
  EXPECT_EQ(Read(kGameData), RecordLine(NewPlayer("Ann")));
}

// What an account that may only read the player files can take on them.
struct ReaderLock {
  const char* how;
  bool (*take)(int fd);
};

constexpr ReaderLock kReaderLocks[] = {
    {"fcntl read lock",
     [](int fd) {
       struct flock whole {};
       whole.l_type = F_RDLCK;
       return fcntl(fd, F_SETLK, &whole) == 0;
     }},
    {"open-file read lock",
     [](int fd) {
       struct flock whole {};
       whole.l_type = F_RDLCK;
       return fcntl(fd, F_OFD_SETLK, &whole) == 0;
     }},
    {"shared flock", [](int fd) { return flock(fd, LOCK_SH | LOCK_NB) == 0; }},
    {"exclusive flock", [](int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0; }},
};

// Another account of the machine reads the world-readable player files and
// locks them every way a reader can; no login or save waits for it. The
// lock the nodes take is on a file that account cannot open at all.
TEST_F(PlayerStore, NoLockAnotherAccountCanTakeDelaysASave) {
  if (!CanActAsOthers()) GTEST_SKIP() << "needs to act as another account";
  fs::permissions(dir, fs::perms(0755));
  LoginPlayer(dir, "Ann");
  for (const char* name : {kGameData, kUserList}) fs::permissions(dir / name, fs::perms(0644));
  int pauses = 0;
  LockWait counted{[&](std::chrono::microseconds) { ++pauses; }};
  for (const char* name : {kGameData, kUserList}) {
    for (const ReaderLock& lock : kReaderLocks) {
      const std::string path = (dir / name).string();
      AsAccount reader(kNobody, [&] {
        int fd = open(path.c_str(), O_RDONLY);
        return fd >= 0 && lock.take(fd);
      });
      ASSERT_TRUE(reader.Ready()) << lock.how << " on " << name;
      StorePlayer(dir, Played("Ann", 7, 1), counted);
      LoginPlayer(dir, "Ann", counted);
      EXPECT_EQ(pauses, 0) << lock.how << " on " << name << " made a node wait";
    }
  }
  const std::string lockFile = (dir / kPlayerFilesLock).string();
  AsAccount writer(kNobody, [&] {
    int fd = open(lockFile.c_str(), O_RDWR);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    return fd >= 0 && fcntl(fd, F_SETLK, &whole) == 0;
  });
  EXPECT_FALSE(writer.Ready()) << "another account could open the lock file for writing";
  StorePlayer(dir, Played("Ann", 9, 2), counted);
  EXPECT_EQ(pauses, 0);
}

// The lock file is made in the directory's group, readable and writable by
// that group and by no one else, however lax the umask.
TEST_F(PlayerStore, TheLockFileIsTheGroupsAndNoOneElses) {
  if (!CanActAsOthers()) GTEST_SKIP() << "needs to set another group";
  const gid_t group = 65534;
  ASSERT_EQ(chown(dir.c_str(), static_cast<uid_t>(-1), group), 0);
  const mode_t mask = umask(0);
  LoginPlayer(dir, "Ann");
  umask(mask);
  struct stat made {};
  ASSERT_EQ(stat((dir / kPlayerFilesLock).c_str(), &made), 0);
  EXPECT_EQ(made.st_gid, group);
  EXPECT_EQ(made.st_mode & 07777, 0660u);
  // Kept as the sysop set it, and never replaced: the same file after a save.
  ASSERT_EQ(chmod((dir / kPlayerFilesLock).c_str(), 0600), 0);
  StorePlayer(dir, Played("Ann", 7, 1));
  struct stat after {};
  ASSERT_EQ(stat((dir / kPlayerFilesLock).c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, made.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 0600u);
}

TEST_F(PlayerStore, ListedCallerWithoutRecordGetsOne) {
  Write(kUserList, "\"Ann\"\r\n\"Bob\"");  // last line without its line end
  Write(kGameData, RecordLine(Played("Ann", 5, 5)));
  Login login = LoginPlayer(dir, "Bob");
  EXPECT_FALSE(login.returning);
  EXPECT_EQ(Read(kGameData), RecordLine(Played("Ann", 5, 5)) + RecordLine(NewPlayer("Bob")));
  EXPECT_EQ(Read(kUserList), "\"Ann\"\r\n\"Bob\"");
  StorePlayer(dir, Played("Bob", 42, 1));
  EXPECT_EQ(Read(kGameData), RecordLine(Played("Ann", 5, 5)) + RecordLine(Played("Bob", 42, 1)));
}

TEST_F(PlayerStore, RecordWithoutListingIsWelcomedBackAndListed) {
  Write(kUserList, "\"Ann\"");
  Write(kGameData, RecordLine(Played("Bob", 77, 7)));
  Login login = LoginPlayer(dir, "Bob");
  EXPECT_TRUE(login.returning);
  EXPECT_EQ(login.record, Played("Bob", 77, 7));
  EXPECT_EQ(Read(kUserList), "\"Ann\"\r\n\"Bob\"\r\n");
}

TEST_F(PlayerStore, SaveKeepsEveryOtherLineOfALargeRoster) {
  std::string text;
  for (int i = 0; i < 250; ++i) {
    text += RecordLine(Played("P" + std::to_string(i), static_cast<int16_t>(i), 0));
    if (i == 100) text += "\"Broken\",1,2,oops\r\n";
  }
  Write(kGameData, text);
  StorePlayer(dir, Played("P240", 5000, 50));
  const std::string before = RecordLine(Played("P240", 240, 0));
  const std::string after = RecordLine(Played("P240", 5000, 50));
  text.replace(text.find(before), before.size(), after);
  EXPECT_EQ(Read(kGameData), text);
  EXPECT_NE(Read(kScoreBulletin).find("P240                    5000"), std::string::npos);
}

TEST_F(PlayerStore, FilesInTheWayAreErrorsNamingThem) {
  for (const char* name : {kGameData, kUserList, kScoreBulletin, kPlayerFilesLock}) {
    fs::remove_all(dir);
    fs::create_directories(dir / name);
    try {
      LoginPlayer(dir, "Ann");
      StorePlayer(dir, NewPlayer("Ann"));
      ADD_FAILURE() << name << " in the way went unnoticed";
    } catch (const FileError& error) {
      EXPECT_EQ(error.file, dir / name);
      EXPECT_FALSE(error.reason.empty());
    }
    for (const auto& entry : fs::directory_iterator(dir)) {
      const std::string file = entry.path().filename().string();
      EXPECT_TRUE(file == kGameData || file == kUserList || file == kScoreBulletin ||
                  file == kPlayerFilesLock)
          << "left behind: " << file;
    }
  }
}

// Two nodes run as two users of one group in a directory they share: after
// either one saves, the other still plays.
TEST_F(PlayerStore, NodesOfOneGroupKeepUsingEachOthersFiles) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to play two users";
  constexpr gid_t kBbsGroup = 4242;
  constexpr uid_t kNodeOne = 4243, kNodeTwo = 4244;
  // As the sysop set it up: the directory and the files in the BBS's group.
  ASSERT_EQ(chown(dir.c_str(), 0, kBbsGroup), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0770), 0);
  for (const char* name : {kGameData, kUserList, kScoreBulletin}) {
    Write(name, "");
    ASSERT_EQ(chown((dir / name).c_str(), 0, kBbsGroup), 0);
    ASSERT_EQ(chmod((dir / name).c_str(), 0660), 0);
  }
  // Runs `body` as one node's user (own group, and a member of the BBS's).
  auto asNode = [&](uid_t user, const std::function<void()>& body) {
    pid_t pid = fork();
    if (pid == 0) {
      int status = 0;
      try {
        if (setgroups(1, &kBbsGroup) != 0 || setgid(user) != 0 || setuid(user) != 0) _exit(2);
        umask(007);
        body();
      } catch (const FileError& error) {
        std::fprintf(stderr, "node %u: %s\n", user, error.what());
        status = 1;
      }
      _exit(status);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(asNode(kNodeOne, [&] { LoginPlayer(dir, "Ann"); }), 0);
  for (int call = 0; call < 2; ++call) {
    EXPECT_EQ(asNode(kNodeTwo, [&] { StorePlayer(dir, Played("Bob", 5, 5)); }), 0);
    EXPECT_EQ(asNode(kNodeOne, [&] { StorePlayer(dir, Played("Ann", 7, 7)); }), 0);
    EXPECT_EQ(asNode(kNodeTwo, [&] { LoginPlayer(dir, "Bob"); }), 0);
  }
  // The lock file, made by the first node, is the BBS's group's too,
  // though the directory does not pass its group on.
  for (const char* name : {kGameData, kUserList, kScoreBulletin, kPlayerFilesLock}) {
    struct stat info {};
    ASSERT_EQ(stat((dir / name).c_str(), &info), 0) << name;
    EXPECT_EQ(info.st_gid, kBbsGroup) << name;
    EXPECT_EQ(info.st_mode & 07777, 0660u) << name;
  }
  EXPECT_EQ(Read(kGameData), RecordLine(Played("Ann", 7, 7)) + RecordLine(Played("Bob", 5, 5)));
}

// Children each save their own player many times; the parent checks that
// every last value arrived and that nothing was lost or doubled.
TEST_F(PlayerStore, ConcurrentSavesLoseNothing) {
  constexpr int kNodes = 6, kSaves = 40;
  for (int n = 0; n < kNodes; ++n) LoginPlayer(dir, "Node " + std::to_string(n));
  std::vector<pid_t> children;
  for (int n = 0; n < kNodes; ++n) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int status = 0;
      try {
        for (int16_t s = 1; s <= kSaves; ++s)
          StorePlayer(dir, Played("Node " + std::to_string(n), s, static_cast<int16_t>(n)));
      } catch (...) {
        status = 1;
      }
      _exit(status);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  GameData data(Read(kGameData));
  ASSERT_EQ(data.Lines().size(), static_cast<size_t>(kNodes));
  for (int n = 0; n < kNodes; ++n) {
    ASSERT_TRUE(data.Lines()[n].record);
    EXPECT_EQ(data.Lines()[n].record->Record(), Played("Node " + std::to_string(n), kSaves, n));
  }
}

// A node killed at any moment of a save leaves GAME.DAT whole, and its lock
// goes with it.
TEST_F(PlayerStore, KilledSaveNeverTearsTheFile) {
  constexpr int kPlayers = 300;
  std::string text;
  for (int i = 0; i < kPlayers; ++i)
    text += RecordLine(Played("P" + std::to_string(i), static_cast<int16_t>(i), 0));
  Write(kGameData, text);
  std::mt19937 engine(11);
  for (int round = 0; round < 25; ++round) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int16_t s = 0;; ++s) StorePlayer(dir, Played("P7", s, s));
    }
    usleep(engine() % 20000);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    GameData roster(Read(kGameData));
    ASSERT_EQ(roster.Lines().size(), static_cast<size_t>(kPlayers)) << "round " << round;
    for (int i = 0; i < kPlayers; ++i) {
      ASSERT_TRUE(roster.Lines()[i].record) << "round " << round << " line " << i;
      ASSERT_EQ(roster.Lines()[i].record->name, "P" + std::to_string(i));
    }
  }
  StorePlayer(dir, Played("P8", 1, 1));  // the killed nodes' locks are gone
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string file = entry.path().filename().string();
    EXPECT_TRUE(file == kGameData || file == kScoreBulletin || file == kPlayerFilesLock)
        << "left over: " << file;
  }
}

// A save that leaves the top ten as it was leaves the bulletin's file as it
// stands; one that changes the lists, or finds the bulletin other than the
// lists would write it (cut short by a crash, edited), writes it anew.
TEST_F(PlayerStore, TheBulletinIsWrittenWhenItWouldReadOtherwise) {
  auto inode = [&] {
    struct stat info {};
    EXPECT_EQ(stat((dir / kScoreBulletin).c_str(), &info), 0);
    return info.st_ino;
  };
  LoginPlayer(dir, "Ann");
  TopLists lists = StorePlayer(dir, Played("Ann", 500, 5));
  const ino_t first = inode();
  PlayerRecord healed = Played("Ann", 500, 5);
  healed.health = 3;
  EXPECT_EQ(StorePlayer(dir, healed).gold[0].value, 500);
  EXPECT_EQ(inode(), first) << "the same lists rewrote the bulletin";
  EXPECT_EQ(Read(kScoreBulletin), ScoreBulletin(lists));

  lists = StorePlayer(dir, Played("Ann", 600, 5));
  EXPECT_NE(inode(), first);
  EXPECT_EQ(Read(kScoreBulletin), ScoreBulletin(lists));
  for (const std::string& stored :
       {ScoreBulletin(lists).substr(0, 100), std::string("mine"), ScoreBulletin(lists) + "more"}) {
    Write(kScoreBulletin, stored);
    StorePlayer(dir, Played("Ann", 600, 5));
    EXPECT_EQ(Read(kScoreBulletin), ScoreBulletin(lists)) << stored;
  }
}

// A save of a roster whose lines all need their ends mended is written in
// many pieces, more than one write takes, and the lists it returns are the
// ones in the bulletin.
TEST_F(PlayerStore, SaveOfManyPiecesAndTheListsItRanked) {
  std::string stored, written;
  for (int i = 0; i < 400; ++i) {
    std::string line = RecordLine(Played("P" + std::to_string(i), static_cast<int16_t>(i), 1));
    written += line;
    stored += line.substr(0, line.size() - 2) + "\n";
  }
  Write(kGameData, stored);
  TopLists lists = StorePlayer(dir, Played("P3", 9999, 77));
  const std::string before = RecordLine(Played("P3", 3, 1));
  written.replace(written.find(before), before.size(), RecordLine(Played("P3", 9999, 77)));
  EXPECT_EQ(Read(kGameData), written);
  EXPECT_EQ(lists.gold[0].name, "P3");
  EXPECT_EQ(lists.kills[0].value, 77);
  EXPECT_EQ(Read(kScoreBulletin), ScoreBulletin(lists));
}

}  // namespace
