#include "combat/opponent_classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "app/main_loop.h"
#include "combat/screen_expect.h"
#include "store/atomic_file.h"
#include "store/game_data.h"
#include "support/rig.h"

namespace {

int Bells(Rig& rig) {
  const std::string& sent = rig.Caller().sent;
  return static_cast<int>(std::count(sent.begin(), sent.end(), '\a'));
}

bool Received(Rig& rig, std::string_view text) {
  return rig.Caller().sent.find(text) != std::string::npos;
}

constexpr std::string_view kRefusal =
    "Your skills are too great for this opponent - please reselect";

// Each class key at each floor: taken at once, or refused so that the
// confirming "y" after it counts as an unknown key and K is taken instead.
TEST(ChooseOpponentClass, FloorRefusesTheClassesBelowIt) {
  struct {
    int16_t floor;
    char key;
    bool refused;
  } cases[] = {{0, 'r', false}, {0, 'f', false}, {0, 'w', false}, {0, 'k', false},
               {1, 'r', true},  {1, 'f', false}, {1, 'w', false}, {2, 'r', true},
               {2, 'f', true},  {2, 'w', false}, {2, 'k', false}};
  for (auto c : cases) {
    SCOPED_TRACE(std::string("floor ") + std::to_string(c.floor) + " key " + c.key);
    Rig rig(true);
    rig.Start();
    rig.game->classFloor = c.floor;
    rig.game->player.opponentClass = 3;
    rig.Keys(std::string(1, c.key) + "y" + (c.refused ? "ky " : " "));
    EXPECT_EQ(rig.Play(ChooseOpponentClass), -1);
    int16_t chosen = static_cast<int16_t>(std::string("rfwk").find(c.key));
    EXPECT_EQ(rig.game->player.opponentClass, c.refused ? 3 : chosen);
    EXPECT_EQ(Received(rig, kRefusal), c.refused);
    EXPECT_EQ(rig.console.tones, c.refused ? 1 : 0);
  }
}

// The caller hangs up while the screen waits, so the test sees it as it
// stood then.
TEST(ChooseOpponentClass, RefusalStaysUntilTheNextKey) {
  Rig rig(true);
  rig.Start();
  rig.game->classFloor = 1;
  rig.Keys("r");
  rig.Caller().DropCarrier(5s);
  EXPECT_EQ(rig.Play(ChooseOpponentClass), 0);
  EXPECT_TEXT_AT(rig, 18, 10, kRefusal);
  EXPECT_EQ(rig.game->player.opponentClass, 0);
}

TEST(ChooseOpponentClass, NextKeyBlanksTheRefusal) {
  Rig rig(true);
  rig.Start();
  rig.game->classFloor = 2;
  rig.Keys("f");
  rig.Keys("wy ", 10s);
  EXPECT_EQ(rig.Play(ChooseOpponentClass), -1);
  EXPECT_TEXT_AT(rig, 18, 10, std::string(9, ' '));
  EXPECT_TEXT_AT(rig, 18, 19, "You have selected Warrior as your opponent.");
  EXPECT_TEXT_AT(rig, 18, 62, std::string(9, ' '));
}

TEST(ChooseOpponentClass, NoThenAnotherClassKeepsTheSecond) {
  Rig rig(true);
  rig.Start();
  rig.Keys("fn");
  rig.Keys(" ", 1s);     // the key to re-select
  rig.Keys("kxY ", 2s);  // x is not an answer
  EXPECT_EQ(rig.Play(ChooseOpponentClass), -1);
  EXPECT_EQ(rig.game->player.opponentClass, 3);
  EXPECT_EQ(Bells(rig), 1);
  EXPECT_TEXT_AT(rig, 18, 19, "You have selected The King's Chosen as your opponent.");
  EXPECT_TEXT_AT(rig, 19, 31, "Is this correct (Y/N)");
  EXPECT_TEXT_AT(rig, 20, 3, "                              *** So be it! ***");
}

TEST(ChooseOpponentClass, MenuAndUnknownKeys) {
  Rig rig(true);
  rig.Start();
  rig.Keys("zq?ry ");
  rig.Play(ChooseOpponentClass);
  EXPECT_EQ(rig.console.tones, 3);
  EXPECT_EQ(Bells(rig), 0);  // the tone is never sent to the caller
  EXPECT_TEXT_AT(rig, 9, 28, "Select an opponent class:");
  EXPECT_TEXT_AT(rig, 12, 36, "(R)iff Raff");
  EXPECT_TEXT_AT(rig, 13, 36, "(F)ighters");
  EXPECT_TEXT_AT(rig, 14, 36, "(W)arriors");
  EXPECT_TEXT_AT(rig, 15, 32, "The (K)ings chosen");
}

// The main loop's advancement rule after a battle brought the tenth kill.
TEST(Advancement, WindowsAtTheSecondAndThirdClass) {
  struct {
    int16_t maxHealth, kills;
    int16_t maxAfter, killsAfter, floorAfter;
    const char* window;
  } cases[] = {
      {20, 10, 24, 0, 0, nullptr}, {24, 10, 28, 0, 1, "FIGHTER"}, {28, 10, 32, 0, 2, "WARRIOR"},
      {32, 10, 36, 0, 0, nullptr}, {36, 10, 40, 0, 0, nullptr},   {40, 12, 40, 0, 0, nullptr},
      {24, 9, 24, 9, 0, nullptr},
  };
  for (auto c : cases) {
    SCOPED_TRACE(std::to_string(c.maxHealth) + " with " + std::to_string(c.kills) + " kills");
    Rig rig(true);
    rig.Start();
    auto& player = rig.game->player;
    player.name = "Tester";
    player.health = 20;
    player.maxHealth = c.maxHealth;
    player.killsSinceAdvance = c.kills;
    rig.Keys(" ");
    rig.Keys("q ", 1s);
    rig.Play(MainLoop);
    EXPECT_EQ(player.maxHealth, c.maxAfter);
    EXPECT_EQ(player.killsSinceAdvance, c.killsAfter);
    EXPECT_EQ(rig.game->classFloor, c.floorAfter);
    EXPECT_GE(player.opponentClass, c.floorAfter);
    EXPECT_EQ(Received(rig, "class opponents!"), c.window != nullptr);
    if (c.window) {
      EXPECT_TRUE(
          Received(rig, std::string("You have advanced to ") + c.window + " class opponents!"));
    }
  }
}

TEST(AnnounceAdvance, WindowWaitsForAKey) {
  Rig rig(true);
  rig.Start();
  rig.Caller().DropCarrier(5s);
  EXPECT_EQ(rig.Play([](Game& g) { AnnounceAdvance(g, 28); }), 0);
  EXPECT_EQ(rig.game->classFloor, 1);
  EXPECT_EQ(Bells(rig), 2);
  EXPECT_TEXT_AT(rig, 13, 17, "You have advanced to FIGHTER class opponents!");
}

// The floor is not worked out from the saved maximum health: a warrior past
// both advances may pick Riff Raff again in a later call.
TEST(ChooseOpponentClass, ALaterCallStartsAtFloorZero) {
  Rig rig(true);
  rig.session.userName = "Tester";
  rig.session.ansiText = "1";
  std::ofstream(rig.File("GAME.DAT"), std::ios::binary)
      << RecordLine(PlayerRecord{"Tester", 2, 1, 500, 32, 32, 0, 30, 1});
  rig.Start();
  int second = 1;
  // The warning, no instructions, the greeting, then the other menu's
  // opponent class, Riff Raff, confirmed, and quit.
  for (const char* key : {"y", "n", " ", "o", "o", "r", "y", " ", "q", "x"})
    rig.Keys(key, std::chrono::seconds(second++));
  EXPECT_EQ(rig.PlayWholeCall(), 0);
  EXPECT_EQ(rig.game->classFloor, 0);
  EXPECT_EQ(rig.game->player.opponentClass, 0);
  EXPECT_EQ(rig.Caller().sent.find(kRefusal), std::string::npos);
  GameData saved(ReadFileIfAny(rig.File("GAME.DAT")).value_or(""));
  EXPECT_EQ(saved.Records().at(0).opponentClass, 0);
}

}  // namespace
