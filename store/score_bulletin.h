#pragma once
// SCORE.BLT, the top-ten bulletin the BBS shows its callers.
#include <filesystem>
#include <string>
#include <vector>

#include "store/atomic_file.h"
#include "store/ranking.h"

// The bulletin's text, lines ending in CR LF.
std::string ScoreBulletin(const TopLists& lists);
// Rewrites the bulletin with the lists, together with the other files of
// `files`. Throws FileError.
void WriteScoreBulletin(FileReplacement& files, const std::filesystem::path& file,
                        const TopLists& lists);
