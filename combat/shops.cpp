#include "combat/shops.h"

#include "game/game.h"

// Placeholders until the shops are built.
void ArmourShop(Game&) {}
void WeaponShop(Game&) {}
