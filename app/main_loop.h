#pragma once
struct Game;

// The main menu, pass after pass, until the call ends.
[[noreturn]] void MainLoop(Game& game);
// The main menu's key line on row 21.
void MainMenuPrompt(Game& game);
// The secondary menu: shops, opponent class, top ten.
void OtherMenu(Game& game);
