#include "game/player_files.h"

#include "game/game.h"

// Placeholders until the player files are built: every caller plays a new
// warrior that is never saved.
void TitleAndLogin(Game& game) {
  game.player = PlayerRecord{.name = game.session.userName, .health = 20, .maxHealth = 20};
}
void SavePlayer(Game&) {}
