#pragma once
// The caller's record in GAME.DAT and USER.LST.
struct Game;

// Title screen, lookup or creation of the player, greeting, one key.
void TitleAndLogin(Game& game);
// Writes the current record into GAME.DAT and rewrites the bulletin.
void SavePlayer(Game& game);
