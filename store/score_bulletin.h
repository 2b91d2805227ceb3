#pragma once
// SCORE.BLT, the top-ten bulletin the BBS shows its callers.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "store/atomic_file.h"
#include "store/ranking.h"

// The bulletin's text, lines ending in CR LF. Another bulletin of two
// lists (the league's) gives its own title, centred where "TOP TEN" stands.
std::string ScoreBulletin(const TopLists& lists, std::string_view title = "TOP TEN");
// Rewrites the bulletin with the lists, together with the other files of
// `files`, unless it holds their text already. Throws FileError.
void WriteScoreBulletin(FileReplacement& files, const std::filesystem::path& file,
                        const TopLists& lists);
