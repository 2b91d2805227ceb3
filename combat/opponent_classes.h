#pragma once
#include <cstdint>

struct Game;

// Every ten kills raise the maximum health by 4 up to 40; reaching 28 and 32
// announces a harder class of opponent. The chosen class never stays below
// the floor. The main loop runs this each time it comes back to the menu.
void ApplyAdvancement(Game& game);
// Announces the second (28) or third (32) opponent class and raises the floor.
void AnnounceAdvance(Game& game, int16_t newMaxHealth);
// The screen on which the player picks the class of the next opponents.
void ChooseOpponentClass(Game& game);
