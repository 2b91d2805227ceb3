#include "game/top_ten.h"

#include "game/game.h"

// Placeholder until this activity is built.
void TopTen(Game&) {}
