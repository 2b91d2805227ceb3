#pragma once
struct Game;

// Returns while the caller has four or more minutes left, otherwise saves
// and ends the call.
void CheckTimeLeft(Game& game);
