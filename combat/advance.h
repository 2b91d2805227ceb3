#pragma once
struct Game;

// Every ten kills raise the maximum health by 4, up to 40; reaching 28
// and 32 announces the next opponent class.
void Advance(Game& game);
