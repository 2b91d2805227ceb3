#pragma once
// Start-up and the main loop of one call.
struct Game;

// Proper-cases the caller's name, builds the colour strings and the door's
// tables, hides the local cursor and starts the door.
void StartDoor(Game& game);
// The rest of the call after the door has started: the ANSI requirement, the
// data files, the warning screen, the login and the main loop. Never
// returns: the call ends through the door (a DoorEnd exception).
[[noreturn]] void PlayCall(Game& game);
