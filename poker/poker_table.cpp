#include "poker/poker_table.h"

#include "game/game.h"

// Placeholder until this activity is built.
void PokerSaloon(Game&) {}
