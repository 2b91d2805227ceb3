#pragma once
struct Game;

#include <string_view>

struct TopLists;

// The richest and the most lethal ten players (secondary-menu key H). In a
// league, L there shows the league's top ten.
void TopTen(Game& game);

// The TOP TEN screen's headings, under `title` centred where "TOP TEN"
// stands, and the places of two lists, for the screens of the same layout.
void DrawRankingHeadings(Game& game, std::string_view title);
void DrawRankingPlaces(Game& game, const TopLists& lists);
