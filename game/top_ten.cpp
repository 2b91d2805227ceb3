/*
 * Shows two top-ten lists side by side, gold on the left and kills on the right. TopTen draws the
 * page and headings, saves the player, then fills in the lists that the save returned, so the
 * caller's latest figures are ranked. Headings and places are separate calls that rely on the same
 * fixed columns.
 */
#include "game/top_ten.h"

#include <algorithm>

#include "base/text.h"
#include "game/game.h"
#include "game/league_top_ten.h"
#include "game/player_files.h"
#include "game/screen_text.h"
#include "game/screens.h"
#include "league/league_view.h"

void DrawRankingHeadings(Game& game, std::string_view title) {
  const Colours& c = game.colours;
  Door& door = game.door;
  door.DoorPrint(c.ColourBright + c.FgGreen);
  // Titles over seven characters move left by half the excess: one of 17 starts at column 32. The
  // max keeps the unsigned subtraction from wrapping for shorter ones.
  door.DoorLocate(8, 37 - static_cast<int>((std::max<size_t>(title.size(), 7) - 7) / 2));
  door.DoorPrint(std::string(title));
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

namespace {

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

// The league's key, shown where the caller looks for the way on.
void OfferLeague(Game& game) {
  const Colours& c = game.colours;
  game.door.DoorPrint(c.ColourReset);
  game.door.DoorLocate(23, 6);
  game.door.DoorPrint(c.BgBlack + c.FgCyan + "\xB5 " + c.FgBlue + "L: the league's top ten" +
                      c.FgCyan + " \xC6");
}

}  // namespace

void DrawRankingPlaces(Game& game, const TopLists& lists) {
  // Stops at the first empty name in the gold list; the kills list must be at least as long.
  for (size_t i = 0; i < lists.gold.size() && !lists.gold[i].name.empty(); ++i)
    DrawPlace(game, 12 + static_cast<int>(i), lists.gold[i], lists.kills[i]);
}

void TopTen(Game& game) {
  Door& door = game.door;
  ScreenHeader(game);
  DrawRankingHeadings(game, "TOP TEN");
  door.DoorLocate(12, 36);
  door.DoorPrint(game.colours.FgYellow + "Wait ...");
  const TopLists lists = SavePlayer(game);  // ranked from the records it saved
  door.DoorLocate(12, 36);
  // Wiped before the places are drawn: the ten blanks reach column 45, over the kills names that
  // start at column 43.
  door.DoorPrint(std::string(10, ' '));
  DrawRankingPlaces(game, lists);
  const bool league = InLeague(game.dataDir);
  if (league) OfferLeague(game);
  // PressAnyKey stands first in the test, so the page waits for a key outside a league too.
  if (MenuKey(PressAnyKey(game)) == 'L' && league) LeagueTopTen(game);
}
