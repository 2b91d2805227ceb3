#pragma once
struct Game;

// The saloon's video-poker machine: an opening menu, the instructions and
// the table, where the caller stakes gold on one hand after another.
void PokerSaloon(Game& game);
// The instructions screen with the pay table.
void PokerInstructions(Game& game);
