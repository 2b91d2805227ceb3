#pragma once
// LEAGUE.CFG, which the league's coordinator hands to every member: the
// league's name on its first line, then a line a member, its tag, its
// BBS's name and its public key in hex, separated by blanks:
//
//   Northern Arena
//   NORTH The Northern Keep 3b6a27bcceb6a42d62a3a8d02a6f0d73653215771de243a63ac048a18b59da29
//
// Blank lines and lines starting with # are passed over.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "league/league_keys.h"

inline constexpr size_t kLongestLeagueTag = 8;
inline constexpr size_t kLongestLeagueName = 60;

// A mistake in a league file, or a league step that cannot be done.
struct LeagueError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct LeagueMember {
  std::string tag, bbs;
  PublicKey key{};
};

struct LeagueConfig {
  std::string name;
  std::vector<LeagueMember> members;
  const LeagueMember* Find(std::string_view tag) const;
};

// A tag is one to eight letters and digits; letter case counts.
bool ValidLeagueTag(std::string_view tag);
// Throws LeagueError naming the line.
LeagueConfig ParseLeagueConfig(std::string_view text);
// The member's line of LEAGUE.CFG, without its end.
std::string MemberLine(const LeagueMember& member);
