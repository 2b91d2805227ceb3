/*
 * Draws the game's text screens through the Door, placing text at fixed rows and columns.
 * ScreenHeader clears and lays out the common page, on which HelpScreen puts its lists and
 * PressAnyKey its prompt; StatusScreen writes into a frame from DrawWindow. Colours are sent ahead
 * of the text they tint and stay in force until changed, so the order of prints matters. Two paths
 * leave by throwing DoorEnd: a wrong frame style and a refusal at the machine warning.
 */
#include "game/screens.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <span>

#include "base/text.h"
#include "door/door_end.h"
#include "game/game.h"
#include "game/gear.h"
#include "game/opponent_class_table.h"
#include "game/screen_text.h"
#include "store/player_key.h"
#include "term/frames.h"

namespace {

// A window's frame style: 0 blanks (erases), 1 single line, 2 double line.
constexpr std::array<FrameChars, 3> kFrames{kBlankFrame, kSingleFrame, kDoubleFrame};

// The name the status window shows for a player's armour, weapon or
// opponent class; a number outside 0..3 shows empty.
template <class Table>
std::string StatusName(const Table& table, int16_t value) {
  return std::string(value >= 0 && value <= 3 ? table[value].statusName : "");
}

// A number with a leading blank, or its minus sign in that place.
std::string SignedText(int16_t value) {
  return (value < 0 ? "" : " ") + NumText(value);
}

// A program fault, not the caller's: the sysop sees the message on a plain
// local screen and the call ends at once, with nothing more sent or saved.
[[noreturn]] void FrameStyleError(Game& game) {
  constexpr const char* kMessage = "ERROR:Wind SUB - incorrect frameStyle%";
  game.door.LocalWrite("\x1b[0m\f");
  game.door.LocalWrite(std::string(kMessage) + "\r\n");
  throw DoorEnd(1, kMessage);
}

// A menu's title in red on `row`, its lines in white below it.
void HelpList(Game& game, int row, const char* title, std::span<const char* const> lines) {
  game.door.DoorPrint(game.colours.FgRed);
  PrintAt(game, row, 25, title);
  game.door.DoorPrint(game.colours.FgWhite);
  // `row` is raised before each print, so a title on row 8 has its first line on row 9.
  for (const char* line : lines) PrintAt(game, ++row, 25, line);
}

}  // namespace

// The frame covers rows topRow to lastRow + 1 and columns `column` to column + width + 1; `width`
// counts only the inside. With 10, 18, 21, 39 it takes rows 10 to 19 and columns 21 to 61, leaving
// rows 11 to 18 for text. The inside is overwritten with blanks, so a window must be drawn before
// its contents.
void DrawWindow(Game& game, int16_t topRow, int16_t lastRow, int16_t column, int16_t width,
                int16_t frameStyle, std::string_view foreground, std::string_view background,
                int16_t shadow) {
  // Checked before kFrames is indexed and before anything is sent.
  if (frameStyle < 0 || frameStyle >= static_cast<int16_t>(kFrames.size())) FrameStyleError(game);
  const FrameChars& frame = kFrames[frameStyle];
  // A negative width counts as 0; unclamped it would turn into a huge string length.
  const std::string edge(std::max<int16_t>(width, 0), frame.horizontal);
  const std::string side = frame.vertical + std::string(edge.size(), ' ') + frame.vertical;
  Door& door = game.door;
  door.DoorPrint(std::string(background) + std::string(foreground));
  for (int r = topRow; r <= lastRow; ++r) {
    if (r == topRow) PrintAt(game, topRow, column, frame.topLeft + edge + frame.topRight);
    PrintAt(game, r + 1, column, side);
    // Goes over the side row just drawn in the same place, so it has to come after it.
    if (r == lastRow) PrintAt(game, r + 1, column, frame.bottomLeft + edge + frame.bottomRight);
  }
  if (shadow != 1) return;
  door.DoorPrint(game.colours.BgBlack);
  // The shadow is two columns wide, starts one row below the frame's top and stands just right of
  // it: for column 21 and width 39, at column 62.
  for (int r = topRow; r <= lastRow + 1; ++r) PrintAt(game, r + 1, column + width + 2, "  ");
  PrintAt(game, lastRow + 2, column + 2, std::string(edge.size(), ' '));
}

void ScreenHeader(Game& game) {
  const Colours& c = game.colours;
  Door& door = game.door;
  door.DoorPrint(c.BgBlack + c.FgWhite);
  door.DoorClearScreen();
  door.DoorPrint(c.ColourBright + c.FgYellow);
  PrintAt(game, 3, 1, "                                   SANDREAVERS");
  door.DoorPrint(c.ColourBright + c.FgRed);
  door.DoorLocate(3, 50);
  door.DoorPrintLine("               Version 1.0");
  door.DoorPrint(c.ColourBright + c.FgYellow);
  PrintAt(game, 4, 1, "                             It's KILL or be KILLED!");
  door.DoorNewLines(2);
  door.DoorPrint(c.ColourBright + c.FgCyan);
  door.DoorBox(7, 2, 22, 78, 4);
}

std::string PressAnyKey(Game& game) {
  const Colours& c = game.colours;
  Door& door = game.door;
  door.DoorPrint(c.FgRed);
  door.DoorLocate(23, 45);
  door.DoorPrint(c.BgBlack + c.FgCyan + "\xB5 ");
  door.DoorPrint(c.FgBlue + "press any key to continue");
  door.DoorPrint(c.FgCyan + " \xC6");
  std::string key = door.DoorGetKey();
  door.DoorPrint(c.FgCyan);
  // Covers the prompt, 2 + 25 + 2 = 29 characters, with a double line in code page 437.
  PrintAt(game, 23, 45, std::string(29, '\xCD'));
  return key;
}

void StatusScreen(Game& game) {
  const Colours& c = game.colours;
  const PlayerRecord& p = game.player;
  Door& door = game.door;
  door.DoorPrint(c.ColourReset);
  DrawWindow(game, 10, 18, 21, 39, 2, c.ColourBright + c.FgRed, c.FgBlue, 0);
  door.DoorPrint(c.ColourBright + c.FgBlue);
  // The last two labels lack the closing blank of the others because SignedText supplies that
  // place: gold of 100 shows as a blank and 100, gold of -5 puts its minus sign there. Eight
  // entries fill the window's eight inner rows, so another one needs a taller window.
  const std::array<std::pair<const char*, std::string>, 8> lines{{
      {"          Name: ", ShownName(p.name)},
      {"Maximum Health: ", NumText(p.maxHealth)},
      {"Current Health: ", NumText(p.health)},
      {"         Armor: ", StatusName(kArmours, p.armour)},
      {"        Weapon: ", StatusName(kWeapons, p.weapon)},
      {"Opponent Class: ", StatusName(kOpponentClasses, p.opponentClass)},
      {"          Gold:", SignedText(p.gold)},
      {"   Total Kills:", SignedText(p.totalKills)},
  }};
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) door.DoorPrint(c.FgBlue);
    PrintAt(game, 11 + static_cast<int>(i), 25, lines[i].first);
    door.DoorPrint(i == 0 ? c.ColourBright + c.FgYellow + lines[i].second
                          : c.FgYellow + lines[i].second);
  }
}

void MachineWarning(Game& game) {
  const Colours& c = game.colours;
  Door& door = game.door;
  door.DoorClearScreen();
  door.DoorPrint(c.ColourReset);
  door.DoorPrint(c.ColourBright + c.FgCyan);
  door.DoorLocate(15, 1);
  door.DoorPrintLine("WARNING: Machine specific door.");
  door.DoorPrintLine("This program was written for use on an IBM or compatible PC");
  door.DoorPrintLine("using an ANSI device driver.");
  door.DoorPrint("Your machine will lock up if it doesn't meet these requirements.");
  door.DoorNewLines(1);
  door.DoorPrintLine("Do you want to continue? (Y/N)");
  for (;;) {
    const std::string key = door.DoorGetKey();
    // An empty result is no answer and waits on without the bell; a key other than Y or N, cursor
    // keys included, rings it.
    if (key.empty()) continue;
    const char answer = MenuKey(key);
    if (answer == 'Y') {
      door.DoorPrintLine("Would you like instructions (Y/N)");
      const std::string second = door.DoorGetKey();
      if (second == "y" || second == "Y") HelpScreen(game);
      break;
    }
    if (answer == 'N') {
      door.DoorPrint("press a key to return to the BBS");
      // A poll may still find no key after the wait, so only a key actually read ends the loop.
      do door.DoorWaitForKey();
      while (door.DoorPollKey().empty());
      door.FlushOutput();
      throw DoorEnd{0};
    }
    door.DoorBell();
  }
  door.DoorClearScreen();
}

void HelpScreen(Game& game) {
  const Colours& c = game.colours;
  ScreenHeader(game);
  game.door.DoorPrint(c.FgMagenta);
  PrintAt(game, 7, 4, " HELP! ");
  constexpr const char* kMainLines[] = {
      "Fight ----------> fight an opponent", "Doctor ---------> heal your battle wounds",
      "Saloon ---------> play video poker",  "Brothel --------> rent a lady [optional]",
      "Other menu -----> other menu",        "Quit to BBS ----> exit program",
  };
  constexpr const char* kOtherLines[] = {
      "Armor shop -----> buy armor",       "Weapons shop ---> buy weapons",
      "Opponent class -> change class",    "Hi scores ------> view top ten",
      "Quit to main ---> go to main menu",
  };
  // The six lines fill rows 9 to 14, leaving row 15 blank before the second title; that list's
  // five lines end on row 21.
  HelpList(game, 8, "Main Menu:", kMainLines);
  HelpList(game, 16, "Secondary Menu:", kOtherLines);
  PressAnyKey(game);
}
