#pragma once
struct Game;

// The richest and the most lethal ten players (secondary-menu key H).
void TopTen(Game& game);
