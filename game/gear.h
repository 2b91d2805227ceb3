#pragma once
// The armour and weapons a warrior can own, and what they are worth in a
// fight. The shops sell items 1 to 3; the battle and the status screen show
// the names.
#include <array>
#include <cstdint>
#include <string_view>

struct GearItem {
  std::string_view name;        // battle screen
  std::string_view statusName;  // status screen
  char key;                     // shop key, 0 when not for sale
  int16_t price;
  std::string_view shopLine;
  std::string_view purchaseMessage;
  int16_t value;  // armour: protection subtracted; weapon: bonus added
};

// Numbers 0..3 are the player's; 4 is worn by the King's Chosen; 5 and 6 are
// names the battle screen knows but no opponent wears.
inline constexpr std::array<GearItem, 7> kArmours{{
    {"None", "NONE!", 0, 0, "", "", 0},
    {"Leather", "Leather", 'L', 500, "( )eather costs 500 gold coins.",
     "You now have on a suit of Leather armor.", 1},
    {"Chain Mail", "Chain Mail", 'C', 1000, "( )hain mail costs 1000 gold coins.",
     "You now have on a suit of Chain Mail armor.", 2},
    {"Steel Plate", "Steel Plate", 'P', 4000, "( )late costs 4000 gold coins.",
     "You now have on a suit of Steel Plate armor.", 6},
    {"Alloy Plate", "", 0, 0, "", "", 0},
    {"Radium Mesh", "", 0, 0, "", "", 0},
    {"(-UNKNOWN-)", "", 0, 0, "", "", 0},
}};

inline constexpr std::array<GearItem, 4> kWeapons{{
    {"None", "NONE!", 0, 0, "", "", 0},
    {"Short Sword", "Short Sword", 'S', 500, "( )hort sword costs 500 gold coins.",
     "The Short Sword feels good in your hand.", 1},
    {"Broad Sword", "Broad Sword", 'B', 1500, "( )road sword costs 1500 gold coins.",
     "The hefty wieght of the Broad Sword is assuring.", 3},
    {"Mace", "Mace", 'M', 4000, "( )ace costs 4000 gold coins.",
     "With this Mace they don't stand a chance.", 5},
}};

// Lookups that stay inside the tables whatever number a record holds.
// An armour outside 0..6 shows as unknown and protects nothing.
constexpr const GearItem& Armour(int number) {
  return number >= 0 && number < static_cast<int>(kArmours.size()) ? kArmours[number]
                                                                   : kArmours.back();
}
// A weapon of 3 or more shows as the Mace; below 0 as none.
constexpr const GearItem& Weapon(int number) {
  return number <= 0 ? kWeapons[0] : kWeapons[number >= 3 ? 3 : number];
}
constexpr int16_t ArmourProtection(int number) {
  return number >= 0 && number <= 3 ? kArmours[number].value : 0;
}
constexpr int16_t WeaponBonus(int number) {
  return number >= 0 && number <= 3 ? kWeapons[number].value : 0;
}
