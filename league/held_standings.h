#pragma once
// LEAGUE.DAT: the newest standings held for every member, as this game
// directory last took them, and whether each member has gone quiet:
//
//   member TAG SEQUENCE TIME active|quiet
//   player KILLS GOLD CLASS ALIVE NAME
//
// Only the players the league's screens can show are kept for a member.
#include <string>
#include <string_view>
#include <vector>

#include "league/packet.h"

struct HeldMember {
  Standings standings;  // league left empty
  bool quiet = false;
};

struct HeldStandings {
  std::vector<HeldMember> members;
  HeldMember* Find(std::string_view tag);
  const HeldMember* Find(std::string_view tag) const;
};

// Lines that do not read are passed over: the file is this directory's own.
HeldStandings ParseHeldStandings(std::string_view text);
std::string HeldStandingsText(const HeldStandings& held);

// The players a screen of ten richest and ten most lethal can show, in
// their order: at most twenty.
std::vector<LeaguePlayer> ShownPlayers(const std::vector<LeaguePlayer>& players);
