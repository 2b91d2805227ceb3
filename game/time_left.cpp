/*
 * Ends the call once three minutes or fewer remain: shows a notice, saves the player, waits for a
 * key and exits.
 */
#include "game/time_left.h"

#include "game/game.h"
#include "game/player_files.h"
#include "game/screens.h"

void CheckTimeLeft(Game& game) {
  Door& door = game.door;
  if (door.DoorMinutesLeft() > 3) return;
  const Colours& c = game.colours;
  DrawWindow(game, 14, 15, 8, 64, 1, c.FgBlue, c.BgWhite, 0);
  door.DoorPrint(c.ColourReset);
  door.DoorPrint(c.BgWhite + c.FgBlue);
  door.DoorLocate(15, 12);
  door.DoorPrint("You are out of time for today - Please play again tommorow.");
  // Saved ahead of the key wait, so the record does not depend on the caller answering.
  SavePlayer(game);
  // Drops keys typed ahead, which could otherwise dismiss the notice unread.
  door.DoorFlushInput();
  door.DoorGetKey();
  door.DoorPrint(c.ColourReset);
  door.DoorClearScreen();
  door.DoorExit();
}
