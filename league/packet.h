#pragma once
// A member's standings as one signed text file, the league's packet:
//
//   sandreavers-league 1
//   league Northern Arena
//   tag NORTH
//   sequence 1766300000
//   time 1766300000
//   player KILLS GOLD CLASS ALIVE NAME        (one line a player)
//   signature HEX                             (Ed25519 over every byte before this line)
//
// Text, a keyword a line, because a newer build adds a field as a line
// with a new keyword and an older build passes over what it does not know;
// the first line's version only grows. Sysops can read a packet with any
// pager, and a mailer or a tosser never mistakes it for mail.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bounded_read.h"
#include "league/league_config.h"

inline constexpr int kPacketVersion = 1;
// Far above the 40-odd bytes a player takes, far below what would tie up
// a BBS's memory or disk.
inline constexpr size_t kLargestPacket = kMegabyte;
inline constexpr size_t kMostPacketPlayers = 10000;
// Names as the door takes them from drop files, with room to spare.
inline constexpr size_t kLongestPlayerName = 40;
inline constexpr const char* kPacketSuffix = ".league";

struct LeaguePlayer {
  std::string name;
  int16_t kills = 0, gold = 0, opponentClass = 0;
  bool alive = true;
  bool operator==(const LeaguePlayer&) const = default;
};

struct Standings {
  std::string league, tag;
  uint64_t sequence = 0;
  int64_t time = 0;  // seconds since 1970, when the member wrote them
  std::vector<LeaguePlayer> players;
};

// The whole packet, signed with the member's secret key.
std::string PacketText(const Standings& standings, const SecretKey& secret);

// The standings a packet holds, or why it is refused: too big, not a
// packet, cut short, from another league or an unknown member, a bad
// signature, a player line that does not read or a name that may not be
// shown, too many players. Nothing it holds is taken on trust before its
// signature checks.
struct PacketVerdict {
  std::optional<Standings> standings;
  std::string reason;
};
PacketVerdict ReadPacket(std::string_view bytes, const LeagueConfig& config);

// "KILLS GOLD CLASS ALIVE NAME", the part of a player line after its keyword.
std::string PlayerFields(const LeaguePlayer& player);
std::optional<LeaguePlayer> ParsePlayerFields(std::string_view fields);
