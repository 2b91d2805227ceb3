#pragma once
// The game's own state for one call, handed by reference to every activity.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/random.h"
#include "base/unique_fd.h"
#include "door/door.h"
#include "door/door_config.h"
#include "store/player_record.h"
#include "term/colours.h"

struct Game {
  Game(Door& door, Random& random) : door(door), random(random) {}

  Door& door;
  Random& random;
  Colours colours;
  DoorSession session;
  std::filesystem::path dataDir = ".";
  // Whose caller this is, when the door serves several homes (a linked
  // BBS's tag, or the server's own accounts); empty for a BBS's own door.
  std::string home;
  UniqueFd warriorClaim;  // the lock that keeps the warrior to this call

  PlayerRecord player;
  int16_t classFloor = 0;
  int16_t strikeDelay = 0;
  std::array<std::string, 21> battleLines;  // entries 1..20
  int16_t lootBase = 0;
  int16_t doctorPrice = 0;

  // Reseeds the random numbers from the time of day.
  void Reseed() { random.Seed(door.DoorClock().SecondsOfDay()); }
  std::filesystem::path File(const char* name) const { return dataDir / name; }
};
