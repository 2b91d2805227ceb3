#pragma once
struct Game;

// The saloon's video-poker machine.
void PokerSaloon(Game& game);
