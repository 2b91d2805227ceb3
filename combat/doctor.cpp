#include "combat/doctor.h"

#include <algorithm>
#include <string>

#include "base/text.h"
#include "game/game.h"
#include "game/screen_text.h"
#include "game/screens.h"

namespace {

void DrawDoctor(Game& game) {
  const Colours& c = game.colours;
  const auto& player = game.player;
  ScreenHeader(game);
  PrintAt(game, 9, 28,
          c.FgBlue + "You have " + c.FgYellow + NumText(player.gold) + c.FgBlue + " gold coins.");
  PrintAt(game, 11, 22,
          c.FgYellow + "Your max possible health is----> [" + c.FgRed + NumText(player.maxHealth) +
              c.FgYellow + "]");
  PrintAt(game, 12, 22, "Your current health is---------> [" + NumText(player.health) + "]");
  PrintAt(game, 14, 15,
          c.ColourBright + c.FgBlue + "The Doctor charges " + c.FgYellow +
              NumText(game.doctorPrice) + c.FgBlue + " gold coins per health point.");
}

// The points the caller asks for. A count below zero would pay the caller
// and wound the warrior, so it counts as no number at all.
int AskCount(Game& game) {
  const Colours& c = game.colours;
  std::string answer;
  int maxLength = 2;
  game.door.DoorLocate(16, 27);
  game.door.DoorInputLine(c.FgGreen + "Buy how many health points?", c.BgBlue + c.FgWhite, answer,
                          maxLength);
  game.door.DoorPrint(c.FgYellow);
  long count = RoundHalfEven(ParseTypedNumber(answer));
  return count < 0 ? 0 : static_cast<int>(count);
}

void Heal(Game& game, int16_t newHealth, int charge, int row, int col) {
  auto& player = game.player;
  player.gold = SaturatingAdd(player.gold, -charge);
  player.health = newHealth;
  PrintAt(game, row, col, "The Doctor heals your wounds & wounds your pocket book.");
}

// Heals `count` points when the purse holds their price; false, with the
// refusal shown, when it does not. Asked for more than is missing, the
// doctor restores what is missing and charges only that.
bool Treat(Game& game, int count, int missing) {
  const Colours& c = game.colours;
  auto& player = game.player;
  const int price = game.doctorPrice;
  // Asking for nothing always goes through, so that an empty answer leaves
  // the doctor even with gold below 0.
  const bool affordable = count == 0 || price * count <= player.gold;
  if (count <= missing) {
    if (!affordable) {
      PrintAt(game, 18, 27, "You can't afford that many.");
      return false;
    }
    game.door.DoorPrint(c.FgRed);
    Heal(game, SaturatingAdd(player.health, count), price * count, 18, 14);
    PrintAt(game, 20, 32, c.FgBlue + "Gold coins = " + c.FgYellow + NumText(player.gold));
  } else {
    if (!affordable) {
      PrintAt(game, 16, 3, "You can't afford that many.");
      return false;
    }
    Heal(game, player.maxHealth, price * std::max(missing, 0), 16, 3);
    PrintAt(game, 17, 3, c.FgYellow + "Gold coins = " + NumText(player.gold));
  }
  return true;
}

}  // namespace

void Doctor(Game& game) {
  const int missing = game.player.maxHealth - game.player.health;
  DrawDoctor(game);
  while (!Treat(game, AskCount(game), missing)) {
  }
  PressAnyKey(game);
}
