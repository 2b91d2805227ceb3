#include "combat/doctor.h"

#include "game/game.h"

// Placeholder until this activity is built.
void Doctor(Game&) {}
