#include "game/player_files.h"

#include "door/nodes_directory.h"
#include "door/warrior_claim.h"
#include "game/game.h"
#include "store/file_error.h"
#include "store/player_key.h"
#include "store/player_store.h"

namespace {

void DrawTitle(Game& game) {
  const Colours& c = game.colours;
  Door& door = game.door;
  door.DoorClearScreen();
  door.DoorPrint(c.BgBlack + c.FgCyan);
  door.DoorBox(3, 2, 22, 77, 2);
  door.DoorPrint(c.FgWhite);
  door.DoorLocate(8, 29);
  door.DoorPrint("In an arid desert land ...");
  door.DoorPrint(c.FgYellow);
  door.DoorLocate(10, 34);
  door.DoorPrint("SANDREAVERS");
  door.DoorPrint(c.FgBlue);
}

void Greet(Game& game, bool returning) {
  Door& door = game.door;
  const std::string name = ShownName(game.player.name);
  if (returning) {
    door.DoorPrint(game.colours.FgWhite);
    door.DoorLocate(20, 1);
    door.DoorPrint(door.CenterText("Welcome back " + name));
    return;
  }
  door.DoorLocate(20, 1);
  door.DoorPrint(door.CenterText("Ahhh ...a new warrior enters the SANDREAVERS! "));
  door.DoorLocate(21, 1);
  door.DoorPrint(door.CenterText("Welcome " + name + " good luck!"));
}

// While another node holds the player files, the door keeps watching the
// carrier, the BBS's signals, the time and the sysop's keys.
LockWait DoorLockWait(Game& game) {
  return {[&door = game.door](std::chrono::microseconds pause) {
    door.DoorTimeTick();
    door.DoorSysopKeys();
    door.DoorPause(pause);
    door.DoorSysopKeys();
  }};
}

[[noreturn]] void PlayerFileFailed(Game& game, const FileError& error) {
  game.door.DoorFatal("Cannot use the player file " + error.file.string(), error.reason);
}

TopLists Store(Game& game) {
  return StorePlayer(game.dataDir, game.player, DoorLockWait(game));
}

// Two rows above the status line, where the caller reads how the save
// went; each is blanked to its end, so a shorter notice hides a longer one.
constexpr int kSaveNoticeRow = 22;
constexpr size_t kSaveNoticeWidth = 79;

void SaveNotice(Game& game, std::string text) {
  Door& door = game.door;
  text.resize(2 * kSaveNoticeWidth, ' ');
  door.DoorPrint(game.colours.BgBlack + game.colours.ColourBright + game.colours.FgRed);
  for (int row = 0; row < 2; ++row) {
    door.DoorLocate(kSaveNoticeRow + row, 1);
    door.DoorPrint(text.substr(row * kSaveNoticeWidth, kSaveNoticeWidth));
  }
  door.DoorPrint(game.colours.ColourReset);
  door.FlushOutput();
}

// A warrior that a live call plays is not played on another node at the
// same time: the later call is told, and goes back to the BBS before it
// has read or written anything. A lock file that cannot be had (a game
// directory where nodes/ cannot be made) leaves the call unguarded, as it
// leaves the node's own number.
void ClaimWarriorOrLeave(Game& game, const std::string& key) {
  WarriorClaim claim = ClaimWarrior(game.dataDir, key, NodeNumber(game.session));
  if (claim.state == WarriorClaim::State::kHeld) {
    Door& door = game.door;
    door.DoorLocate(24, 1);
    door.DoorPrintLine(claim.heldBy ? "You are already playing on node " +
                                          std::to_string(*claim.heldBy) + "."
                                    : std::string("You are already playing on another node."));
    door.DelayTicks(36);
    door.DoorExit();
  }
  game.warriorClaim = std::move(claim.fd);
}

}  // namespace

void TitleAndLogin(Game& game) {
  DrawTitle(game);
  const std::string key =
      game.player.name.empty() ? PlayerKey(game.home, game.session.userName) : game.player.name;
  ClaimWarriorOrLeave(game, key);
  Login login;
  try {
    login = LoginPlayer(game.dataDir, key, DoorLockWait(game));
  } catch (const FileError& error) {
    PlayerFileFailed(game, error);
  }
  game.player = login.record;
  Greet(game, login.returning);
  game.door.DoorGetKey();
  game.door.DoorLocate(24, 1);
  game.door.DoorNewLines(26);
}

// A save that fails (a full disk, a lock held past its wait) is told to
// the caller and tried once more; when that fails too, the call ends with
// the door's error naming the file, on the sysop's screen and in the exit
// status.
TopLists SavePlayer(Game& game) {
  try {
    return Store(game);
  } catch (const FileError& error) {
    SaveNotice(game, "Your warrior could not be saved: " + error.reason);
  }
  try {
    TopLists lists = Store(game);
    SaveNotice(game, "Your warrior is saved.");
    return lists;
  } catch (const FileError& error) {
    game.door.DelayTicks(36);  // two seconds to read it before the line goes
    PlayerFileFailed(game, error);
  }
}
