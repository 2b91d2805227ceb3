#include "game/top_ten.h"

#include "base/text.h"
#include "game/game.h"
#include "game/player_files.h"
#include "game/screens.h"

namespace {

void DrawHeadings(Game& game) {
  const Colours& c = game.colours;
  Door& door = game.door;
  door.DoorPrint(c.ColourBright + c.FgGreen);
  door.DoorLocate(8, 37);
  door.DoorPrint("TOP TEN");
  door.DoorPrint(c.FgRed);
  door.DoorLocate(9, 4);
  door.DoorPrint(std::string(62, ' ') + "Total");
  door.DoorLocate(10, 4);
  door.DoorPrint("Name" + std::string(20, ' ') + "Gold" + std::string(11, ' ') + "Name" +
                 std::string(19, ' ') + "Kills");
  door.DoorPrint(c.FgCyan);
  door.DoorLocate(11, 4);
  door.DoorPrint(std::string(72, '-'));
}

void DrawPlace(Game& game, int row, const Place& rich, const Place& lethal) {
  const Colours& c = game.colours;
  Door& door = game.door;
  const std::pair<int, const Place*> columns[] = {{4, &rich}, {43, &lethal}};
  for (auto [col, entry] : columns) {
    door.DoorPrint(c.ColourReset + c.FgWhite);
    door.DoorLocate(row, col);
    door.DoorPrint(entry->name);
    door.DoorPrint(c.ColourBright + c.FgYellow);
    door.DoorLocate(row, col + 24);
    door.DoorPrint(NumText(entry->value));
  }
}

}  // namespace

void TopTen(Game& game) {
  Door& door = game.door;
  ScreenHeader(game);
  DrawHeadings(game);
  door.DoorLocate(12, 36);
  door.DoorPrint(game.colours.FgYellow + "Wait ...");
  const TopLists lists = SavePlayer(game);  // ranked from the records it saved
  door.DoorLocate(12, 36);
  door.DoorPrint(std::string(10, ' '));
  for (size_t i = 0; i < lists.gold.size() && !lists.gold[i].name.empty(); ++i)
    DrawPlace(game, 12 + static_cast<int>(i), lists.gold[i], lists.kills[i]);
  PressAnyKey(game);
}
