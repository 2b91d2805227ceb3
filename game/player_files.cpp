#include "game/player_files.h"

#include "game/game.h"
#include "store/file_error.h"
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
  const std::string& name = game.player.name;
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

}  // namespace

void TitleAndLogin(Game& game) {
  DrawTitle(game);
  Login login;
  try {
    login = LoginPlayer(game.dataDir,
                        game.player.name.empty() ? game.session.userName : game.player.name,
                        DoorLockWait(game));
  } catch (const FileError& error) {
    PlayerFileFailed(game, error);
  }
  game.player = login.record;
  Greet(game, login.returning);
  game.door.DoorGetKey();
  game.door.DoorLocate(24, 1);
  game.door.DoorNewLines(26);
}

TopLists SavePlayer(Game& game) {
  try {
    return StorePlayer(game.dataDir, game.player, DoorLockWait(game));
  } catch (const FileError& error) {
    PlayerFileFailed(game, error);
  }
}
