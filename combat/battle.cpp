#include "combat/battle.h"

#include "game/game.h"

// Placeholder until this activity is built.
void RunBattle(Game&) {}
