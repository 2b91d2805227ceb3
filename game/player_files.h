#pragma once
// The caller's record in GAME.DAT and USER.LST.
#include "store/ranking.h"

struct Game;

// Title screen, lookup or creation of the player, greeting, one key.
void TitleAndLogin(Game& game);
// Writes the current record into GAME.DAT and rewrites the bulletin;
// returns the top-ten lists of the records as saved.
TopLists SavePlayer(Game& game);
