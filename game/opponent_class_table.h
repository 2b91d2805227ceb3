#pragma once
// The four classes of opponent, from the weakest up.
#include <array>
#include <cstdint>
#include <string_view>

enum OpponentClass : int16_t { kRiffRaff = 0, kFighter = 1, kWarrior = 2, kKingsChosen = 3 };

struct OpponentClassInfo {
  std::string_view name;         // battle screen and selection
  char key;                      // selection key
  std::string_view menuLabel;    // selection menu, the key goes into "( )"
  int16_t labelColumn;           // where the label starts on the selection menu
  std::string_view statusName;   // status screen
  std::string_view advanceWord;  // the announcement when the class becomes the floor
};

inline constexpr std::array<OpponentClassInfo, 4> kOpponentClasses{{
    {"Riff Raff", 'R', "( )iff Raff", 36, "Riff Raff", ""},
    {"Fighter", 'F', "( )ighters", 36, "Fighter", "FIGHTER"},
    {"Warrior", 'W', "( )arriors", 36, "Warrior", "WARRIOR"},
    {"The King's Chosen", 'K', "The ( )ings chosen", 32, "Kings Chosen", ""},
}};

// A class number a record may hold, kept inside the table.
constexpr int16_t ClassIndex(int number) {
  return number < 0 ? 0 : number > 3 ? 3 : static_cast<int16_t>(number);
}
constexpr const OpponentClassInfo& ClassInfo(int number) {
  return kOpponentClasses[ClassIndex(number)];
}
