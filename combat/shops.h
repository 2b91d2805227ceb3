/*
 * Entry points for one visit to the armour or weapon shop.
 */
#pragma once
struct Game;

void ArmourShop(Game& game);
void WeaponShop(Game& game);
