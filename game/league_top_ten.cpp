#include "game/league_top_ten.h"

#include "game/game.h"
#include "game/screens.h"
#include "game/top_ten.h"
#include "league/league_view.h"

namespace {

constexpr size_t kWidth = 72;  // columns 4 to 75, inside the frame

void DrawQuiet(Game& game, const std::vector<std::string>& quiet) {
  if (quiet.empty()) return;
  std::string line = "Quiet:";
  for (const std::string& tag : quiet) line += " " + tag;
  game.door.DoorPrint(game.colours.ColourReset + game.colours.FgYellow);
  game.door.DoorLocate(22, 4);
  game.door.DoorPrint(line.substr(0, kWidth));
}

}  // namespace

void LeagueTopTen(Game& game) {
  Door& door = game.door;
  const Colours& c = game.colours;
  ScreenHeader(game);
  DrawRankingHeadings(game, "LEAGUE TOP TEN");
  std::optional<LeagueView> view;
  try {
    view = ReadLeagueView(game.dataDir);
  } catch (const std::exception&) {
    // A league file that does not read: the caller is told below, and the
    // sysop hears why from the next import or export.
  }
  if (view) {
    door.DoorPrint(c.FgRed);
    door.DoorLocate(9, 4);
    door.DoorPrint(view->league.substr(0, 58));
    DrawRankingPlaces(game, view->lists);
    DrawQuiet(game, view->quiet);
  } else {
    door.DoorPrint(c.FgYellow);
    door.DoorLocate(12, 4);
    door.DoorPrint("The league's standings cannot be read just now.");
  }
  PressAnyKey(game);
}
