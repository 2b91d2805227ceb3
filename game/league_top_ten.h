#pragma once
struct Game;

// The league's top ten: the richest and the most lethal players of every
// member BBS, each name with its BBS's tag, and the members gone quiet.
void LeagueTopTen(Game& game);
