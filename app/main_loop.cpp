/*
 * Runs the main menu and the secondary one from two tables that tie a key to a section. Each pass
 * of MainLoop redraws the screen, brings the player's state up to date, waits for a key and runs
 * the chosen section to its end. OtherMenu runs inside such a pass and returns after one valid
 * choice. The loop has no exit of its own: Quit ends the call through the door.
 */
#include "app/main_loop.h"

#include "combat/advance.h"
#include "combat/battle.h"
#include "combat/doctor.h"
#include "combat/opponent_classes.h"
#include "combat/shops.h"
#include "game/closed_section.h"
#include "game/game.h"
#include "game/player_files.h"
#include "game/screen_text.h"
#include "game/screens.h"
#include "game/time_left.h"
#include "game/top_ten.h"
#include "poker/poker_table.h"

namespace {
// A menu key, what it runs, and what the sysop's list of nodes calls it.
struct MenuEntry {
  char key;
  void (*run)(Game&);
  const char* activity;
};

// Q is absent because MainLoop tests for it first. In the other menu it is an entry that does
// nothing, so choosing it just returns here.
constexpr MenuEntry kMainMenu[] = {
    {'F', RunBattle, "a battle"},       {'D', Doctor, "the doctor"},
    {'O', OtherMenu, "the other menu"}, {'B', ClosedSection, "the brothel"},
    {'S', PokerSaloon, "the saloon"},
};

constexpr MenuEntry kOtherMenu[] = {
    {'A', ArmourShop, "the armour shop"},
    {'W', WeaponShop, "the weapon shop"},
    {'O', ChooseOpponentClass, "choosing an opponent class"},
    {'H', TopTen, "the top ten"},
    {'Q', [](Game&) {}, "the main menu"},
};

// The activity is set first, since run comes back only when the section is over.
void Run(Game& game, const MenuEntry& entry) {
  game.door.SetActivity(entry.activity);
  entry.run(game);
}

// The menu entry a key selects (letters in either case), or null.
template <size_t N>
const MenuEntry* Select(const MenuEntry (&menu)[N], const std::string& key) {
  char c = MenuKey(key);
  for (const MenuEntry& entry : menu)
    if (entry.key == c) return &entry;
  return nullptr;
}

[[noreturn]] void Quit(Game& game) {
  Door& door = game.door;
  // Saved before the wait for a key, so a caller who drops there loses nothing.
  SavePlayer(game);
  door.DoorLocate(24, 1);
  door.DoorNewLines(26);
  door.DoorPrint(game.colours.BgBlack + game.colours.FgWhite);
  door.DoorLocate(20, 1);
  door.DoorPrint("Press a key to return to ");
  door.DoorPrint(" BBS");
  door.DoorGetKey();
  door.DoorClearScreen();
  door.DoorExit();
}
}  // namespace

void MainMenuPrompt(Game& game) {
  Door& door = game.door;
  const Colours& c = game.colours;
  door.DoorLocate(21, 6);
  door.DoorPrint(c.BgBlack + c.FgCyan);
  door.DoorPrint("( )ight, ( )octor, ( )rothel, ( )aloon, ( )ther menu, ( )uit to BBS");
  door.DoorPrint(c.BgBlack + c.ColourBright + c.FgRed);
  // The columns are those of the blanks in the parentheses: the text starts at 6, so F goes to 7
  // and, nine characters on, D to 16. Rewording the line moves them.
  PrintKeyLetters(game, 21, {{'F', 7}, {'D', 16}, {'B', 26}, {'S', 37}, {'O', 47}, {'Q', 61}});
}

void OtherMenu(Game& game) {
  Door& door = game.door;
  const Colours& c = game.colours;
  door.DoorLocate(21, 6);
  // Blanks out columns 6 to 77, since the main menu's line is longer than this one.
  door.DoorPrint(std::string(72, ' '));
  door.DoorLocate(21, 6);
  door.DoorPrint(c.ColourBright + c.FgCyan +
                 "( )rmor, ( )eapons, ( )pponent class, ( )igh scores, ( )uit to main");
  door.DoorPrint(c.FgGreen);
  PrintKeyLetters(game, 21, {{'A', 7}, {'W', 16}, {'O', 27}, {'H', 45}, {'Q', 60}});
  while (true) {
    std::string key = door.DoorGetKey();
    CheckTimeLeft(game);
    if (const MenuEntry* entry = Select(kOtherMenu, key)) {
      Run(game, *entry);
      return;
    }
    door.DoorBell();
  }
}

void MainLoop(Game& game) {
  Door& door = game.door;
  while (true) {
    door.SetActivity("the main menu");
    ScreenHeader(game);
    MainMenuPrompt(game);
    Advance(game);
    // Only ever raises the class: a floor of 3 lifts 2 to 3 and leaves 5 alone.
    if (game.classFloor > game.player.opponentClass) game.player.opponentClass = game.classFloor;
    StatusScreen(game);
    // Drops keys typed ahead, so that the choice is made with the menu in view.
    door.DoorFlushInput();
    std::string key = door.DoorGetKey();
    CheckTimeLeft(game);
    if (key == "q" || key == "Q") Quit(game);
    if (const MenuEntry* entry = Select(kMainMenu, key))
      Run(game, *entry);
    else
      door.DoorBell();
    // A wrong key ends the pass too, so Advance runs again; OtherMenu just waits for another key.
    door.DoorClearScreen();
  }
}
