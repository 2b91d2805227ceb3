/*
 * Takes a call from the raw session data to the main loop in two stages that share one Game.
 * StartDoor settles the caller's name and the colours and starts the door with them. PlayCall
 * needs that door running, since it prints and reports errors through it: it checks the terminal,
 * loads two data files into the Game, then goes on to the login and the loop. A data file that is
 * missing, refused or too short ends in DoorFatal.
 */
#include "app/startup.h"

#include "app/main_loop.h"
#include "base/bounded_read.h"
#include "base/text.h"
#include "game/data_files.h"
#include "game/door_tables.h"
#include "game/game.h"
#include "game/player_files.h"
#include "game/screens.h"
#include "store/safe_name.h"

namespace {
void RequireAnsi(Game& game) {
  if (game.session.ansiText == "1") return;
  Door& door = game.door;
  door.DoorClearScreen();
  door.DoorPrintLine("Sorry, but you need ANSI to play this game.");
  door.DoorPrintLine("");
  door.DelayTicks(36);
  // PlayCall checks no result, so turning the caller away rests on DoorExit not coming back.
  door.DoorExit();
}

// The whole of a data file, or the door's fatal error naming it.
std::string ReadDataFile(Game& game, const char* name) {
  std::filesystem::path path = game.File(name);
  BoundedRead read = ReadBoundedFile(path, kLargestDataFile);
  // A missing file carries no reason of its own, so its words are supplied here; a refused one
  // brings them.
  if (read.outcome == BoundedRead::kMissing)
    game.door.DoorFatal(std::string("Cannot read ") + name, path.string() + ": no such file");
  if (read.outcome == BoundedRead::kRefused)
    game.door.DoorFatal(std::string("Cannot read ") + name, path.string() + ": " + read.reason);
  return std::move(read.bytes);
}

// DELAY.DAT: the strike bar's pacing number, the first number in the file
// (blank lines, a sign or words before it do not matter).
int16_t ReadStrikeDelay(Game& game) {
  std::optional<int16_t> delay = ParseStrikeDelay(ReadDataFile(game, "DELAY.DAT"));
  if (!delay)
    game.door.DoorFatal("DELAY.DAT holds no pacing number",
                        game.File("DELAY.DAT").string() + ": expected a whole number such as 250");
  return *delay;
}

// REAVERS.TXT: its first 20 lines, whole, into the battle lines.
void ReadBattleLines(Game& game) {
  std::vector<std::string> lines = FirstLines(ReadDataFile(game, "REAVERS.TXT"), 20);
  // battleLines counts from 1: lines[0] goes to battleLines[1] and lines[19] to battleLines[20].
  for (size_t i = 0; i < lines.size(); ++i) game.battleLines[i + 1] = lines[i];
  if (lines.size() < 20)
    game.door.DoorFatal("REAVERS.TXT is too short", game.File("REAVERS.TXT").string() + ": " +
                                                        NumText(static_cast<long>(lines.size())) +
                                                        " lines found, 20 are needed");
}
}  // namespace

void StartDoor(Game& game) {
  // The name must be final before BuildDoorMessages takes the session. ProperName changes its
  // argument in place, so its result can be dropped.
  game.session.userName = SafeName(game.session.userName);
  ProperName(game.session.userName);
  game.colours = MakeColours(game.session.ansiText);
  game.door.LocalConsole().SetCursorVisible(false);
  game.door.DoorStart(BuildDoorMessages(game.colours, game.session), BuildDoorSettings());
}

void PlayCall(Game& game) {
  RequireAnsi(game);
  game.strikeDelay = ReadStrikeDelay(game);
  ReadBattleLines(game);
  game.door.SetActivity("logging in");
  MachineWarning(game);
  TitleAndLogin(game);
  MainLoop(game);
}
