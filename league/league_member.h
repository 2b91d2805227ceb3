#pragma once
// A game directory as a member of a league: its files, its identity and
// its secret key.
//
//   LEAGUE.CFG  the league's name and members, from the coordinator
//   LEAGUE.TAG  this member's league, tag, BBS name and quiet days (text)
//   LEAGUE.KEY  this member's secret key, hex, readable by its owner only
//   LEAGUE.SEQ  the sequence number of the last export
//   LEAGUE.DAT  the standings held for every member (held_standings.h)
//   LEAGUE.BLT  the league's top ten as a bulletin for the BBS
#include <filesystem>
#include <optional>
#include <string>

#include "league/league_config.h"
#include "league/league_keys.h"

inline constexpr const char* kLeagueConfigFile = "LEAGUE.CFG";
inline constexpr const char* kLeagueMemberFile = "LEAGUE.TAG";
inline constexpr const char* kLeagueKeyFile = "LEAGUE.KEY";
inline constexpr const char* kLeagueSequenceFile = "LEAGUE.SEQ";
inline constexpr const char* kLeagueStandingsFile = "LEAGUE.DAT";
inline constexpr const char* kLeagueBulletinFile = "LEAGUE.BLT";
inline constexpr int kDefaultQuietDays = 7;

struct MemberIdentity {
  std::string league, tag, bbs;
  int quietDays = kDefaultQuietDays;  // a member silent this long is shown as quiet
};

// Makes the member's identity and a new key pair. Refuses (LeagueError)
// when the directory already has a key: a new key would lock the member
// out of its league until the coordinator hands out a new LEAGUE.CFG.
void InitMember(const std::filesystem::path& dir, const MemberIdentity& identity);
// Nothing when the directory is no member (a hub that only relays).
std::optional<MemberIdentity> ReadMemberIdentity(const std::filesystem::path& dir);
// Refuses a key file that others may read, as a leaked key lets anyone
// write this member's standings.
void ReadSecretKey(const std::filesystem::path& dir, SecretKey& secret);
// This member's line for the coordinator's LEAGUE.CFG.
std::string OwnMemberLine(const std::filesystem::path& dir);
// Throws LeagueError when LEAGUE.CFG is missing or does not read, or when
// it is another league's than the member's own.
LeagueConfig ReadLeagueConfig(const std::filesystem::path& dir);
