#pragma once
// The league's top ten: the richest and the most lethal players of every
// member, each name with its member's tag, for the screen and LEAGUE.BLT.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "league/held_standings.h"
#include "league/league_member.h"
#include "store/atomic_file.h"
#include "store/ranking.h"

struct LeagueView {
  std::string league;
  TopLists lists;
  std::vector<std::string> quiet;  // tags of the members gone quiet
};

// "Name@TAG", the name cut so that the whole fits a top-ten column.
std::string TaggedName(const std::string& name, const std::string& tag);
LeagueView RankLeague(const std::string& league, const HeldStandings& held);
// The bulletin's text: SCORE.BLT's layout under the league's title, and a
// line naming the quiet members.
std::string LeagueBulletin(const LeagueView& view);

// The directory's own players as GAME.DAT holds them now, with names fit
// for a packet.
Standings OwnStandings(const std::filesystem::path& dir, const MemberIdentity& identity);

// Whether the directory is in a league: it holds a LEAGUE.CFG.
bool InLeague(const std::filesystem::path& dir);
// What this directory shows of its league: LEAGUE.DAT, with its own
// players as they stand now. Nothing when the directory is in no league.
// Throws LeagueError or FileError.
std::optional<LeagueView> ReadLeagueView(const std::filesystem::path& dir);

// Rewrites LEAGUE.DAT and LEAGUE.BLT with `held` among `files`, after
// marking each member of the league quiet or not as of `now`; a member
// never heard from is held, empty and quiet. Call it under the lock.
void WriteLeagueFiles(FileReplacement& files, const std::filesystem::path& dir,
                      const LeagueConfig& config, HeldStandings& held, int64_t now);
HeldStandings ReadHeldStandings(const std::filesystem::path& dir);
