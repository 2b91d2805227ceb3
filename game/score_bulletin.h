#pragma once
// SCORE.BLT, the top-ten bulletin the BBS shows its callers.
#include <filesystem>
#include <string>
#include <vector>

#include "game/player_record.h"
#include "game/ranking.h"

// The bulletin's text, lines ending in CR LF.
std::string ScoreBulletin(const TopLists& lists);
// Rewrites the bulletin from the roster. Throws FileError.
void WriteScoreBulletin(const std::filesystem::path& file, const std::vector<PlayerRecord>& roster);
