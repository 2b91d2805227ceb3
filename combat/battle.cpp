/*
 * Fights one battle from the rolled opponent to victory or death. RunBattle draws the screen once,
 * then lets the turns alternate, the player's first; each turn runs a bar, gets a strength from
 * its column or target, and takes the resulting damage from the other fighter's health. The
 * opponent lives only as long as the battle, while the player's health, kills and gold change in
 * the game's own record. A win pays out the loot and returns; a loss leaves by a thrown DoorEnd.
 */
#include "combat/battle.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/random.h"
#include "base/text.h"
#include "combat/aim.h"
#include "combat/damage.h"
#include "combat/loot.h"
#include "combat/opponent.h"
#include "combat/strike_bar.h"
#include "door/door_end.h"
#include "game/game.h"
#include "game/gear.h"
#include "game/opponent_class_table.h"
#include "game/player_files.h"
#include "game/screen_text.h"
#include "game/screens.h"
#include "store/player_store.h"

namespace {

constexpr char kPlayerShade = '\xB1';
constexpr char kOpponentShade = '\xB2';
constexpr int kLaneWidth = kLaneLast - kLaneFirst + 1;
constexpr int kPlayerBarRow = 17, kOpponentBarRow = 19, kBarColumn = 15;

// First lines of the groups of three in the battle text.
constexpr int kPlayerLightLines = 1, kPlayerStrongLines = 5;
constexpr int kOpponentLightLines = 9, kOpponentStrongLines = 13, kOpponentDiesLines = 17;

// One shade per health point, a space and the number, so 18 points make 21 columns. Health below
// zero gets no shades; without the clamp the cast to size_t would ask for an enormous string.
std::string HealthBar(int16_t health, char shade) {
  return std::string(static_cast<size_t>(std::max<int16_t>(health, 0)), shade) + " " +
         NumText(health);
}

const std::string& BattleLine(Game& game, int firstOfGroup) {
  return game.battleLines[firstOfGroup + RandomBetween(game.random, 0, 2)];
}

void ShowMessage(Game& game, std::string_view text) {
  PrintAt(game, 21, 1, game.door.CenterText(text));
}

void ClearMessageRow(Game& game) {
  BlankAt(game, 21, 4, 72);
}

// The lanes' double-lined box: top, upper lane, divider, lower lane, bottom.
void DrawBarBox(Game& game) {
  const std::string rule(kLaneWidth, '\xCD');
  const std::array<std::string, 5> rows{"\xC9" + rule + "\xBB", "", "\xCC" + rule + "\xB9", "",
                                        "\xC8" + rule + "\xBC"};
  game.door.DoorPrint(game.colours.FgMagenta);
  // Empty entries mark the lane rows, which get only their side walls, so the inside is left to
  // the bars.
  for (int i = 0; i < 5; ++i) {
    if (rows[i].empty()) {
      PrintAt(game, 10 + i, 2, "\xBA");
      PrintAt(game, 10 + i, 78, "\xBA");
    } else {
      PrintAt(game, 10 + i, 2, rows[i]);
    }
  }
  PrintAt(game, 15, 39, "-^-");
}

void DrawBattleScreen(Game& game, const Opponent& opponent) {
  const Colours& c = game.colours;
  Door& door = game.door;
  door.DoorPrint(c.ColourBright);
  PrintAt(game, 7, 28,
          c.FgCyan + "\xB5 " + c.FgMagenta + "<ENTER> to stop the bar" + c.FgCyan + " \xC6");
  PrintAt(game, 8, 9, c.FgCyan + "Opponent: ");
  PrintAt(game, 8, 20,
          c.FgRed + c.ColourBlink + std::string(ClassInfo(opponent.classNumber).name) +
              c.ColourReset + c.ColourBright);
  auto gearLine = [&](int row, std::string_view label, const std::string& colour,
                      std::string_view name) {
    PrintAt(game, row, 50, c.FgWhite + std::string(label) + colour + std::string(name));
  };
  gearLine(8, "Your armor: ", c.FgBlue, Armour(game.player.armour).name);
  gearLine(9, "Opp armor: ", c.FgRed, Armour(opponent.armour).name);
  gearLine(15, "Your weapon: ", c.FgBlue, Weapon(game.player.weapon).name);
  gearLine(16, "Opp weapon: ", c.FgRed, Weapon(opponent.weapon).name);
  PrintAt(game, 16, kBarColumn, c.FgBlue + "Your health = ");
  PrintAt(game, 18, kBarColumn, c.FgRed + "Opp health  = ");
  door.DoorPrint(c.FgYellow);
  PrintAt(game, kPlayerBarRow, kBarColumn, HealthBar(game.player.health, kPlayerShade));
  PrintAt(game, kOpponentBarRow, kBarColumn, HealthBar(opponent.health, kOpponentShade));
  DrawBarBox(game);
  door.DoorFlushInput();
}

// Blanks a health bar (at least `width` columns) and draws it anew while the
// fighter still stands.
void RedrawHealthBar(Game& game, int row, int width, int16_t health, char shade) {
  BlankAt(game, row, kBarColumn, width);
  if (health > 0) {
    game.door.DoorPrint(game.colours.FgYellow);
    PrintAt(game, row, kBarColumn, HealthBar(health, shade));
  }
}

// Strength, text and damage are settled as soon as the bar stops, but the opponent's health drops
// only after the caller has seen the message and pressed a key.
void PlayerTurn(Game& game, Opponent& opponent) {
  const Colours& c = game.colours;
  Door& door = game.door;
  ClearMessageRow(game);
  door.DoorPrint(c.FgWhite);
  const std::string shade(kLaneWidth, kPlayerShade);
  PrintAt(game, kOpponentLane, kLaneFirst, shade);
  PrintAt(game, kPlayerLane, kLaneFirst, shade);
  door.DoorPrint(c.FgCyan);
  game.door.DoorGetKey();
  BlankAt(game, 21, 24, 44);
  BlankAt(game, 22, 30, 44);

  int head = RunPlayerBar(game);
  door.DoorFlushInput();
  door.DoorPrint(c.FgCyan);

  int16_t strength = StrikeStrength(head);
  if (strength == kMiss)
    ShowMessage(game, "You missed!");
  else
    ShowMessage(game,
                BattleLine(game, strength == kLight ? kPlayerLightLines : kPlayerStrongLines));
  int16_t damage = ComputeDamage(strength, opponent.armour, game.player.weapon, game.classFloor);
  PressAnyKey(game);
  ClearMessageRow(game);
  // Measured before the blow, since the old, longer bar has to be blanked: 49 points take 52
  // columns, more than the usual 50.
  int oldWidth = static_cast<int>(HealthBar(opponent.health, kOpponentShade).size());
  // Damage can come out below zero against good armour, and subtracting that would heal the
  // opponent.
  opponent.health = SaturatingAdd(opponent.health, -std::max<int16_t>(damage, 0));
  RedrawHealthBar(game, kOpponentBarRow, std::max(oldWidth, 50), opponent.health, kOpponentShade);
}

// The target is drawn before the bar runs and alone decides the strength. Both possible targets
// carry one, so the opponent cannot miss, though armour may still bring the damage down to
// nothing.
void OpponentTurn(Game& game, const Opponent& opponent) {
  auto& player = game.player;
  game.door.DoorPrint(game.colours.FgYellow);
  PrintAt(game, 22, 25, "   MY TURN NOW! - press a key -");
  game.door.DoorGetKey();
  BlankAt(game, 22, 25, 31);

  int target = OpponentTarget(game.random, player.armour);
  RunOpponentBar(game, target);
  int16_t strength = OpponentStrength(target);
  ShowMessage(game,
              BattleLine(game, strength == kLight ? kOpponentLightLines : kOpponentStrongLines));
  int16_t damage = ComputeDamage(strength, player.armour, opponent.weapon, opponent.classNumber);
  game.door.DoorFlushInput();
  game.door.DoorPrint(game.colours.ColourBright);
  PressAnyKey(game);
  player.health = SaturatingAdd(player.health, -std::max<int16_t>(damage, 0));
  // At the health cap of 40 the bar is 43 columns wide, so a fixed 50 clears it.
  RedrawHealthBar(game, kPlayerBarRow, 50, player.health, kPlayerShade);
}

void Win(Game& game) {
  auto& player = game.player;
  // Advance zeroes this count once it has reached ten; it leaves totalKills alone.
  player.killsSinceAdvance = SaturatingAdd(player.killsSinceAdvance, 1);
  player.totalKills = SaturatingAdd(player.totalKills, 1);
  ClearMessageRow(game);
  PrintAt(game, 19, 1, game.door.CenterText(BattleLine(game, kOpponentDiesLines)));
  PrintAt(game, 20, 28, "press a key to collect!");
  PressAnyKey(game);
  CollectLoot(game);
}

// A death wipes the warrior back to a new character, saves it and ends the
// call at once.
[[noreturn]] void Loss(Game& game) {
  ClearMessageRow(game);
  PrintAt(game, 21, 25, "       I HAVE DEFEATED YOU!");
  PrintAt(game, 22, 24, "  Press a key to Return to the BBS");
  game.player = NewPlayer(game.player.name);
  // Saved before the key is awaited, so a caller who hangs up at the prompt has already lost the
  // old warrior.
  SavePlayer(game);
  PressAnyKey(game);
  game.door.FlushOutput();
  throw DoorEnd{0, {}};
}

}  // namespace

void RunBattle(Game& game) {
  game.Reseed();
  ScreenHeader(game);
  Opponent opponent = MakeOpponent(game.random, game.player);
  ClassStakes stakes = StakesOf(opponent.classNumber);
  // CollectLoot reads the loot base after a win, and the doctor's price stays in the game for a
  // visit after the battle.
  game.lootBase = stakes.lootBase;
  game.doctorPrice = stakes.doctorPrice;
  DrawBattleScreen(game, opponent);

  while (opponent.health > 0 && game.player.health > 0) {
    PlayerTurn(game, opponent);
    // Checked between the turns, so a fallen opponent does not strike back.
    if (opponent.health <= 0) {
      Win(game);
      return;
    }
    OpponentTurn(game, opponent);
  }
  // A warrior who comes in with no health skips the loop and loses at once.
  Loss(game);
}
