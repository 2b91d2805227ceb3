#pragma once
#include <cstdint>

struct Game;

// Announces the second (28) or third (32) opponent class and raises the floor.
void AnnounceAdvance(Game& game, int16_t newMaxHealth);
// The screen on which the player picks the class of the next opponents.
void ChooseOpponentClass(Game& game);
