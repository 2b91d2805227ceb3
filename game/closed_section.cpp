/*
 * Prints one centred notice on row 14 in bright magenta, then holds the screen through PressAnyKey
 * before returning.
 */
#include "game/closed_section.h"

#include "game/game.h"
#include "game/screens.h"

void ClosedSection(Game& game) {
  Door& door = game.door;
  ScreenHeader(game);
  door.DoorPrint(game.colours.ColourBright + game.colours.FgMagenta);
  door.DoorLocate(14, 1);
  door.DoorPrint(door.CenterText("The Brothel is closed tonight. Come back another time."));
  PressAnyKey(game);
}
