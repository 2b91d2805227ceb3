#pragma once
struct Game;

// The main menu's B: a section this game keeps closed.
void ClosedSection(Game& game);
