#pragma once
// The start of one call: the door started with the game's tables, then what
// comes before the main menu (app/main_loop.h holds the main loop itself).
struct Game;

// Cleans the caller's name (SafeName) and proper-cases it, builds the
// colour strings and the door's tables, hides the local cursor and starts
// the door.
void StartDoor(Game& game);
// The rest of the call after the door has started: the ANSI requirement, the
// data files, the warning screen and the login, then the main loop. Never
// returns: the call ends through the door (a DoorEnd exception).
[[noreturn]] void PlayCall(Game& game);
