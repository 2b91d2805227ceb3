// Fuzzes the reading of league packets. With a first byte of 0 the rest is
// a packet as it arrives (its signature must check, so it is almost always
// refused); otherwise the rest is a packet's text before its signature,
// which the target signs with a member's key, so that every field and
// player line is read. A packet taken must hold only what may be shown and
// must survive writing out again: as a packet, as LEAGUE.DAT's standings,
// and in LEAGUE.BLT.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "league/held_standings.h"
#include "league/league_text.h"
#include "league/league_view.h"
#include "league/packet.h"

namespace {

struct Member {
  Member() {
    MakeKeyPair(pub, secret);
    config = {"Fuzz League", {{"FUZZ", "The Fuzz BBS", pub}, {"OTHER", "Other BBS", pub}}};
  }
  PublicKey pub;
  SecretKey secret;
  LeagueConfig config;
};

void CheckTaken(const Standings& s, const Member& member) {
  FUZZ_CHECK(member.config.Find(s.tag) != nullptr);
  FUZZ_CHECK(s.players.size() <= kMostPacketPlayers);
  for (const LeaguePlayer& p : s.players) FUZZ_CHECK(ShowableText(p.name, kLongestPlayerName));

  PacketVerdict again = ReadPacket(PacketText(s, member.secret), member.config);
  FUZZ_CHECK(again.standings && again.standings->players == s.players);
  FUZZ_CHECK(again.standings->sequence == s.sequence && again.standings->time == s.time);

  const std::vector<LeaguePlayer> shown = ShownPlayers(s.players);
  FUZZ_CHECK(shown.size() <= 20 && shown.size() <= s.players.size());
  HeldStandings held{{{{{}, s.tag, s.sequence, s.time, shown}, false}}};
  HeldStandings reread = ParseHeldStandings(HeldStandingsText(held));
  FUZZ_CHECK(reread.members.size() == 1 && reread.members[0].standings.players == shown);
  FUZZ_CHECK(reread.members[0].standings.sequence == s.sequence);

  for (unsigned char c : LeagueBulletin(RankLeague(member.config.name, held)))
    FUZZ_CHECK(c >= 32 || c == '\r' || c == '\n');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Member member;
  if (size == 0) return 0;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string packet(input);
  if (data[0] != 0) packet += "signature " + HexText(Sign(input, member.secret)) + "\n";
  PacketVerdict verdict = ReadPacket(packet, member.config);
  FUZZ_CHECK(verdict.standings.has_value() == verdict.reason.empty());
  if (verdict.standings) CheckTaken(*verdict.standings, member);
  return 0;
}
