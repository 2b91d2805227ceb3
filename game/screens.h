#pragma once
// Screen furniture shared by the game's screens, and the two start-up
// screens.
#include <cstdint>
#include <string>
#include <string_view>

struct Game;

void DrawWindow(Game& game, int16_t topRow, int16_t lastRow, int16_t column, int16_t width,
                int16_t frameStyle, std::string_view foreground, std::string_view background,
                int16_t shadow);
void ScreenHeader(Game& game);
// Returns the key, for a screen that gives one key a meaning of its own.
std::string PressAnyKey(Game& game);
void StatusScreen(Game& game);
void MachineWarning(Game& game);
void HelpScreen(Game& game);
