/*
 * Turns ten counted kills into 4 more maximum health, starting the count afresh even when the cap
 * of 40 allows no gain.
 */
#include "combat/advance.h"

#include "combat/opponent_classes.h"
#include "game/game.h"

void Advance(Game& game) {
  PlayerRecord& p = game.player;
  if (p.killsSinceAdvance <= 9) return;
  p.killsSinceAdvance = 0;
  if (p.maxHealth >= 40) {
    p.maxHealth = 40;
    return;
  }
  p.maxHealth = static_cast<int16_t>(p.maxHealth + 4);
  if (p.maxHealth == 28 || p.maxHealth == 32) AnnounceAdvance(game, p.maxHealth);
}
