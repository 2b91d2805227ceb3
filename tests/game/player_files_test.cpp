// The login, the save and the top ten as the caller sees them, on a
// scratch game directory.
#include "game/player_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "combat/screen_expect.h"
#include "door/warrior_claim.h"
#include "game/top_ten.h"
#include "store/file_lock.h"
#include "store/game_data.h"
#include "store/player_store.h"
#include "store/print_record.h"
#include "support/other_user.h"
#include "support/rig.h"
#include "support/scratch_directory.h"

namespace {

std::string Read(Rig& rig, const char* name) {
  std::ifstream in(rig.File(name), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void Write(Rig& rig, const char* name, const std::string& bytes) {
  std::ofstream(rig.File(name), std::ios::binary) << bytes;
}

// Where a text stands on a row, with the blanks either side of it.
struct Placed {
  size_t left, right;
};
Placed Find(const CellScreen& screen, int row, const std::string& text) {
  std::string line = screen.RowText(row);
  size_t at = line.find(text);
  if (at == std::string::npos) return {0, 1000};
  return {at, line.size() - at - text.size()};
}

void ExpectCentred(const CellScreen& screen, int row, const std::string& text) {
  Placed p = Find(screen, row, text);
  EXPECT_LE(p.left > p.right ? p.left - p.right : p.right - p.left, 1u)
      << "row " << row << ": " << screen.RowText(row);
}

// Logs Dusty Rider in; `greeting` receives the screen as it stands while
// the login waits for its key (the login scrolls it away afterwards).
int Login(Rig& rig, CellScreen* greeting = nullptr) {
  rig.session.userName = "dusty rider";
  rig.Start();
  rig.Keys(" ", 1s);
  bool taken = false;
  rig.clock.onWait = [&](microseconds) {
    if (greeting && !taken) *greeting = rig.Screen();
    taken = true;
  };
  int status = rig.Play([](Game& g) { TitleAndLogin(g); });
  rig.clock.onWait = nullptr;
  return status;
}

TEST(TitleAndLogin, FirstCallInAFreshDirectory) {
  Rig rig;
  CellScreen shown;
  EXPECT_EQ(Login(rig, &shown), -1);
  EXPECT_EQ(shown.Text(8, 29, 26), "In an arid desert land ...");
  EXPECT_EQ(shown.Text(10, 34, 11), "SANDREAVERS");
  EXPECT_EQ(shown.At(10, 34).attr, 0x06) << "yellow";
  EXPECT_EQ(shown.Text(3, 2, 1), "\xD5") << "the door's box, style 2";
  EXPECT_EQ(shown.Text(23, 77, 1), "\xBE");
  ExpectCentred(shown, 20, "Ahhh ...a new warrior enters the SANDREAVERS!");
  ExpectCentred(shown, 21, "Welcome Dusty Rider good luck!");
  EXPECT_EQ(shown.At(21, Find(shown, 21, "Welcome").left + 1).attr, 0x01) << "blue";
  EXPECT_EQ(rig.Screen().RowText(20), std::string(80, ' ')) << "scrolled away after the key";
  EXPECT_EQ(Read(rig, "GAME.DAT"), "\"Dusty Rider\",0,0,100,20,20,0,0,0\r\n");
  EXPECT_EQ(Read(rig, "USER.LST"), "\"Dusty Rider\"\r\n");
  EXPECT_EQ(rig.game->player, (PlayerRecord{"Dusty Rider", 0, 0, 100, 20, 20, 0, 0, 0}));
}

TEST(TitleAndLogin, ReturningCallerGetsTheSavedValues) {
  Rig rig;
  const PlayerRecord saved{"Dusty Rider", 1, 2, 345, 17, 28, 3, 23, 2};
  Write(rig, "USER.LST", "\"Ann\"\r\n\"Dusty Rider\"\r\n");
  Write(rig, "GAME.DAT", RecordLine({.name = "Ann", .gold = 5}) + RecordLine(saved));
  CellScreen shown;
  EXPECT_EQ(Login(rig, &shown), -1);
  ExpectCentred(shown, 20, "Welcome back Dusty Rider");
  EXPECT_EQ(shown.At(20, Find(shown, 20, "Welcome").left + 1).attr, 0x07) << "white";
  EXPECT_EQ(shown.Text(21, 3, 74), std::string(74, ' '));
  EXPECT_EQ(rig.game->player, saved);
}

// A linked BBS's caller plays the warrior of that BBS, greeted by name
// alone, while a warrior of the same name from another home stays as it was.
TEST(TitleAndLogin, ACallerOfAHomePlaysThatHomesWarrior) {
  Rig rig;
  const PlayerRecord other{"[b]Dusty Rider", 0, 0, 7, 20, 20, 0, 0, 0};
  const PlayerRecord mine{"[a]Dusty Rider", 1, 2, 345, 17, 28, 3, 23, 2};
  Write(rig, "GAME.DAT", RecordLine(other) + RecordLine(mine));
  Write(rig, "USER.LST", "\"[b]Dusty Rider\"\r\n\"[a]Dusty Rider\"\r\n");
  rig.session.userName = "Dusty Rider";
  rig.Start();
  rig.game->home = "a";
  rig.Keys(" ", 1s);
  CellScreen shown;
  rig.clock.onWait = [&](microseconds) {
    shown = rig.Screen();
    rig.clock.onWait = nullptr;
  };
  EXPECT_EQ(rig.Play([](Game& g) { TitleAndLogin(g); }), -1);
  ExpectCentred(shown, 20, "Welcome back Dusty Rider");
  EXPECT_EQ(rig.game->player, mine);
}

// A warrior that a call on another node holds is not logged in again: the
// caller is told the node and the call ends with nothing read or written.
TEST(TitleAndLogin, AWarriorPlayingOnAnotherNodeIsRefused) {
  Rig rig;
  WarriorClaim elsewhere = ClaimWarrior(rig.dir, "Dusty Rider", 5);
  ASSERT_TRUE(elsewhere) << elsewhere.why;
  EXPECT_EQ(Login(rig), 0);
  std::string screen;
  for (int row = 1; row <= 24; ++row) screen += rig.Screen().RowText(row) + "\n";
  EXPECT_NE(screen.find("You are already playing on node 5."), std::string::npos) << screen;
  EXPECT_FALSE(std::filesystem::exists(rig.File("GAME.DAT")));
  EXPECT_FALSE(std::filesystem::exists(rig.File("USER.LST")));
}

TEST(TitleAndLogin, UnusableFileEndsTheCallNamingIt) {
  Rig rig;
  std::filesystem::create_directory(rig.File("GAME.DAT"));
  EXPECT_EQ(Login(rig), 1);
  std::string screen;
  for (int row = 1; row <= 24; ++row) screen += rig.Screen().RowText(row);
  EXPECT_NE(screen.find(rig.File("GAME.DAT").string()), std::string::npos) << screen;
}

// Another node holds the player files and never lets go. A wait that
// blocked for good would hang this test, so an alarm ends it instead.
struct HeldByAnotherNode {
  explicit HeldByAnotherNode(Rig& rig) : lock(rig.File(kPlayerFilesLock)) { alarm(60); }
  ~HeldByAnotherNode() { alarm(0); }
  FileLock lock;
};

std::string ScreenText(Rig& rig) {
  std::string screen;
  for (int row = 1; row <= 24; ++row) screen += rig.Screen().RowText(row);
  return screen;
}

// A member of the game directory's group links USER.LST to a file only the
// door's user (root here) may touch, and a caller picks a name that a shell
// would run. The link is refused by name; its target stays as it was, and
// nothing runs.
TEST(TitleAndLogin, APlantedLinkIsRefusedAndItsTargetUntouched) {
  if (!CanActAsOthers()) GTEST_SKIP() << "needs to act as another account";
  const gid_t group = 100;
  ScratchDirectory secrets{"secrets"};
  const std::filesystem::path target = secrets.path / "shadow";
  std::ofstream(target) << "root's own\n";
  std::filesystem::permissions(target, std::filesystem::perms(0600));
  Rig rig;
  ASSERT_EQ(chown(rig.dir.c_str(), 0, group), 0);
  std::filesystem::permissions(rig.dir, std::filesystem::perms(02775));
  const std::string link = rig.File("USER.LST").string();
  std::filesystem::remove(link);
  ASSERT_EQ(RunAs(GroupMember(group), [&] { return symlink(target.c_str(), link.c_str()); }), 0);
  rig.session.userName = "$(touch pwned)";
  rig.Start();
  rig.Keys(" ", 1s);
  EXPECT_EQ(rig.Play([](Game& g) { TitleAndLogin(g); }), 1);
  const std::string screen = ScreenText(rig);
  EXPECT_NE(screen.find(link + " is a link owned by nobody; not followed"), std::string::npos)
      << screen;
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "root's own\n");
  EXPECT_FALSE(std::filesystem::exists("pwned"));
  EXPECT_FALSE(std::filesystem::exists(rig.File("pwned")));
}

TEST(TitleAndLogin, WaitingForTheLockEndsWhenTheCallerHangsUp) {
  Rig rig(true);
  rig.session.userName = "dusty rider";
  rig.Start();
  HeldByAnotherNode other(rig);
  rig.Caller().DropCarrier(5s);
  const microseconds start = rig.clock.Now();
  EXPECT_EQ(rig.Play([](Game& g) { TitleAndLogin(g); }), 0);
  EXPECT_LT(rig.clock.Now() - start, 10s) << "the hang-up was seen within moments";
  EXPECT_EQ(ScreenText(rig).find("locked"), std::string::npos);
}

TEST(TitleAndLogin, WaitingForTheLockGivesUpAfterThirtySeconds) {
  Rig rig;
  rig.session.userName = "dusty rider";
  rig.Start();
  HeldByAnotherNode other(rig);
  const microseconds start = rig.clock.Now();
  EXPECT_EQ(rig.Play([](Game& g) { TitleAndLogin(g); }), 1);
  EXPECT_GE(rig.clock.Now() - start, 30s);
  const std::string screen = ScreenText(rig);
  EXPECT_NE(screen.find("Cannot use the player file " + rig.File(kPlayerFilesLock).string()),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("another node has kept it locked for 30 seconds"), std::string::npos)
      << screen;
}

TEST(SavePlayer, WritesTheRecordAndTheBulletin) {
  Rig rig;
  EXPECT_EQ(Login(rig), -1);
  rig.game->player.gold = 4321;
  rig.Play([](Game& g) { SavePlayer(g); });
  EXPECT_EQ(Read(rig, "GAME.DAT"), "\"Dusty Rider\",0,0,4321,20,20,0,0,0\r\n");
  EXPECT_NE(Read(rig, "SCORE.BLT").find("Dusty Rider             4321"), std::string::npos);
}

// A save that cannot be made (here another node keeps the lock past the
// wait's limit) is told to the caller and tried once more. When the second
// try fails too, the call ends with the file named on the sysop's screen and
// a failure status; when it works, the caller is told so and plays on.
TEST(SavePlayer, AFailedSaveIsToldToTheCallerAndTriedOnceMore) {
  for (bool freedDuringTheRetry : {false, true}) {
    SCOPED_TRACE(freedDuringTheRetry ? "freed during the retry" : "held for good");
    Rig rig(true);
    ASSERT_EQ(Login(rig), -1);
    const std::string saved = Read(rig, "GAME.DAT");
    rig.game->player.gold = 4321;
    std::optional<FileLock> other(std::in_place, rig.File(kPlayerFilesLock));
    const microseconds start = rig.clock.Now();
    CellScreen caller;  // as the caller sees it while the retry waits
    bool seen = false;
    rig.clock.onWait = [&](microseconds) {
      if (rig.clock.Now() - start < 40s) return;
      if (!seen) caller.Write(rig.Caller().sent);
      seen = true;
      if (freedDuringTheRetry) other.reset();
    };
    rig.clock.giveUpAt = start + 5min;
    const int status = rig.Play([](Game& g) { SavePlayer(g); });
    rig.clock.onWait = nullptr;
    EXPECT_EQ(caller.RowText(22).find("Your warrior could not be saved: another node has kept it "
                                      "locked for 30"),
              0u)
        << caller.RowText(22);
    if (freedDuringTheRetry) {
      EXPECT_EQ(status, -1) << "the call goes on";
      CellScreen after;
      after.Write(Sent(rig));
      EXPECT_EQ(after.RowText(22).find("Your warrior is saved."), 0u) << after.RowText(22);
      EXPECT_NE(Read(rig, "GAME.DAT").find(",4321,"), std::string::npos);
      continue;
    }
    EXPECT_EQ(status, 1);
    EXPECT_GE(rig.clock.Now() - start, 60s) << "two waits of 30 seconds";
    EXPECT_NE(ScreenText(rig).find("ERROR: Cannot use the player file " +
                                   rig.File(kPlayerFilesLock).string()),
              std::string::npos)
        << ScreenText(rig);
    EXPECT_EQ(Read(rig, "GAME.DAT"), saved);
  }
}

TEST(TopTen, SavesFirstThenListsBothSides) {
  Rig rig;
  Write(rig, "GAME.DAT",
        RecordLine({.name = "Ann", .gold = 50, .totalKills = 9}) +
            RecordLine({.name = "Bob", .gold = 300, .totalKills = 1}) +
            RecordLine({.name = "Dusty Rider", .gold = 100}) +
            RecordLine({.name = "Cy", .gold = 120, .totalKills = 4}));
  EXPECT_EQ(Login(rig), -1);
  rig.game->player.gold = 200;  // not saved yet
  rig.game->player.totalKills = 5;
  rig.Keys(" ", 2s);
  EXPECT_EQ(rig.Play([](Game& g) { TopTen(g); }), -1);

  EXPECT_TEXT_AT(rig, 8, 37, std::string("TOP TEN"));
  EXPECT_EQ(rig.AttrAt(8, 37), 0x0A) << "bold green";
  EXPECT_TEXT_AT(rig, 9, 66, std::string("Total"));
  for (auto [col, word] : {std::pair{4, "Name"}, {28, "Gold"}, {43, "Name"}, {66, "Kills"}})
    EXPECT_TEXT_AT(rig, 10, col, std::string(word));
  EXPECT_TEXT_AT(rig, 11, 4, std::string(72, '-'));
  const char* places[][4] = {{"Bob", "300", "Ann", "9"},
                             {"Dusty Rider", "200", "Dusty Rider", "5"},
                             {"Cy", "120", "Cy", "4"},
                             {"Ann", "50", "Bob", "1"}};
  for (int i = 0; i < 4; ++i) {
    const int row = 12 + i;
    EXPECT_TEXT_AT(rig, row, 4, std::string(places[i][0]) + " ") << row;
    EXPECT_TEXT_AT(rig, row, 28, std::string(places[i][1]) + " ") << row;
    EXPECT_TEXT_AT(rig, row, 43, std::string(places[i][2]) + " ") << row;
    EXPECT_TEXT_AT(rig, row, 67, std::string(places[i][3]) + " ") << row;
  }
  EXPECT_EQ(rig.Text(12, 31, 12), std::string(12, ' ')) << "Wait ... is erased";
  EXPECT_EQ(rig.AttrAt(12, 4), 0x07) << "names in normal white";
  EXPECT_EQ(rig.AttrAt(12, 28), 0x0E) << "numbers in bold yellow";
  EXPECT_EQ(rig.Text(16, 3, 74), std::string(74, ' ')) << "no row after the last player";
  EXPECT_NE(Read(rig, "GAME.DAT").find(RecordLine(rig.game->player)), std::string::npos);
}

}  // namespace
