#include "combat/opponent_classes.h"

#include "game/game.h"

// Placeholders until the opponent classes are built.
void AnnounceAdvance(Game&, int16_t) {}
void ChooseOpponentClass(Game&) {}
