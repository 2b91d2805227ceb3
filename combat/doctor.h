/*
 * Sells health for gold, asking again until the purse covers the request.
 */
#pragma once
struct Game;

void Doctor(Game& game);
