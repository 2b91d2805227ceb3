/*
 * Lets the player choose which class of opponent to fight and announces when a stronger class
 * begins. The menu is drawn once; a loop then alternates between reading a class key and asking
 * for confirmation until the answer is Y. The advance notice stores a floor in game.classFloor,
 * and the key reader refuses classes below it. Nothing redraws the menu between attempts, so each
 * prompt has to blank its own rows.
 */
#include "combat/opponent_classes.h"

#include <string>

#include "base/text.h"
#include "game/game.h"
#include "game/opponent_class_table.h"
#include "game/screen_text.h"
#include "game/screens.h"

namespace {

// The width is the length of the refusal text, 61 characters, so a longer text needs a larger
// width to be blanked whole.
constexpr int kRefusalRow = 18, kRefusalColumn = 10, kRefusalWidth = 61;

void DrawClassMenu(Game& game) {
  const Colours& c = game.colours;
  ScreenHeader(game);
  DrawWindow(game, 11, 15, 30, 20, 2, c.FgBlue, c.BgWhite, 0);
  PrintAt(game, 9, 28, c.ColourBright + c.FgBlue + c.BgBlack + "Select an opponent class:");
  game.door.DoorPrint(c.ColourReset);
  game.door.DoorPrint(c.FgBlue + c.BgWhite);
  for (int i = 0; i < 4; ++i)
    PrintAt(game, 12 + i, kOpponentClasses[i].labelColumn, kOpponentClasses[i].menuLabel);
  game.door.DoorPrint(c.FgRed);
  // The keys get their own pass, so red is sent once and all four land in column 37 wherever their
  // labels start.
  for (int i = 0; i < 4; ++i) PrintAt(game, 12 + i, 37, std::string(1, kOpponentClasses[i].key));
}

// The class number of a selection key, or -1.
int ClassOfKey(char key) {
  for (int i = 0; i < 4; ++i)
    if (kOpponentClasses[i].key == key) return i;
  return -1;
}

// Reads keys until one names a class at or above the floor. A refused class
// stays on row 18 until the next key; unknown keys sound the local tone.
int16_t ReadClassChoice(Game& game) {
  const Colours& c = game.colours;
  bool refusalShown = false;
  for (;;) {
    char key = UpperKey(game);
    // Set before blanking, so the erased cells turn black and a refusal printed below is bright
    // blue.
    game.door.DoorPrint(c.ColourBright + c.FgBlue + c.BgBlack);
    if (refusalShown) BlankAt(game, kRefusalRow, kRefusalColumn, kRefusalWidth);
    refusalShown = false;
    int cls = ClassOfKey(key);
    if (cls < 0) {
      game.door.LocalTone();
    } else if (cls < game.classFloor) {
      PrintAt(game, kRefusalRow, kRefusalColumn,
              "Your skills are too great for this opponent - please reselect");
      refusalShown = true;
    } else {
      return static_cast<int16_t>(cls);
    }
  }
}

// Asks whether the class is right; true on Y, false on N.
bool ConfirmClass(Game& game, int16_t cls) {
  const Colours& c = game.colours;
  PrintAt(game, 18, 19,
          c.FgYellow + "You have selected " + c.FgRed + std::string(ClassInfo(cls).name) +
              c.FgYellow + " as your opponent.");
  PrintAt(game, 19, 31,
          c.FgBlue + "Is this correct (" + c.FgRed + "Y" + c.FgBlue + "/" + c.FgRed + "N" +
              c.FgBlue + ")");
  for (;;) {
    char answer = UpperKey(game);
    if (answer == 'Y') {
      PrintAt(game, 20, 3, c.FgRed + "                              *** So be it! ***");
      PressAnyKey(game);
      return true;
    }
    if (answer == 'N') {
      PrintAt(game, 20, 29, "Press a key to re-select");
      game.door.DoorGetKey();
      // Clears columns 15 to 72. The message's fixed words take 36 cells from column 19, so a
      // class name of up to 18 characters is erased whole.
      BlankAt(game, 18, 15, 58);
      BlankAt(game, 19, 19, 56);
      BlankAt(game, 20, 28, 25);
      game.door.DoorFlushInput();
      return false;
    }
    game.door.DoorBell();
  }
}

}  // namespace

void AnnounceAdvance(Game& game, int16_t newMaxHealth) {
  // Only these exact values count; 30, say, returns with the floor unchanged and nothing drawn.
  if (newMaxHealth != 28 && newMaxHealth != 32) return;
  const Colours& c = game.colours;
  game.classFloor = newMaxHealth == 28 ? kFighter : kWarrior;
  game.door.DoorBell();
  DrawWindow(game, 12, 13, 15, 48, 2, c.FgBlue, c.FgWhite, 0);
  PrintAt(game, 13, 17,
          "You have advanced to " + std::string(ClassInfo(game.classFloor).advanceWord) +
              " class opponents!");
  game.door.DoorBell();
  PressAnyKey(game);
  game.door.DoorClearScreen();
  game.door.DoorPrint(c.BgBlack);
}

void ChooseOpponentClass(Game& game) {
  DrawClassMenu(game);
  for (;;) {
    int16_t cls = ReadClassChoice(game);
    // Stored before the confirmation; after an N the next choice overwrites it, and the function
    // returns only once the stored class is confirmed.
    game.player.opponentClass = cls;
    if (ConfirmClass(game, cls)) return;
  }
}
