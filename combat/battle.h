#pragma once
struct Game;

// One fight in the arena; a death ends the call.
void RunBattle(Game& game);
