#include "game/screens.h"

#include "game/game.h"

// Placeholders until the screen furniture is built.
void DrawWindow(Game&, int16_t, int16_t, int16_t, int16_t, int16_t, std::string_view,
                std::string_view, int16_t) {}
void ScreenHeader(Game& game) {
  game.door.DoorClearScreen();
}
void PressAnyKey(Game& game) {
  game.door.DoorGetKey();
}
void StatusScreen(Game&) {}
void MachineWarning(Game&) {}
void HelpScreen(Game&) {}
