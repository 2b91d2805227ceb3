/*
 * Merges the standings held for a league with this directory's current players and ranks them into
 * two top tens. ReadLeagueView does so in memory for display and writes nothing. WriteLeagueFiles
 * makes the same refresh, then works out who is quiet and queues LEAGUE.DAT and LEAGUE.BLT in the
 * caller's FileReplacement. Both rely on Refresh running before RankLeague, so that members
 * dropped from the league are not ranked.
 */
#include "league/league_view.h"

#include <algorithm>

#include "store/game_data.h"
#include "store/player_store.h"
#include "store/safe_name.h"
#include "store/score_bulletin.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kNameColumns = 23;  // a top-ten name column, and a blank before the value
constexpr size_t kTableSize =
    200;  // as the local top ten ranks: negative values behind the empty places
constexpr size_t kPlaces = 10;
constexpr int64_t kSecondsADay = 24 * 60 * 60;

// The pointer leads into the HeldStandings being ranked, which must stay unchanged while entrants
// are in use.
struct Entrant {
  std::string name;
  const LeaguePlayer* player;
};

// The member pointer picks the value to rank by, so gold and kills share this code. Each entry
// carries an index into `entrants` in place of a player number, and the index is turned back into
// a name after ranking.
std::vector<Place> Ranked(const std::vector<Entrant>& entrants, int16_t LeaguePlayer::*value) {
  std::vector<RankEntry> list;
  for (size_t i = 0; i < entrants.size(); ++i)
    list.push_back({entrants[i].player->*value, static_cast<uint32_t>(i)});
  // Thirty entrants get 170 default entries behind them. The padding also makes sure that all ten
  // places exist for the loop below.
  if (list.size() < kTableSize) list.resize(kTableSize);
  RankByValue(list, kPlaces);
  std::vector<Place> places;
  for (size_t i = 0; i < kPlaces; ++i)
    places.push_back(
        {list[i].player == RankEntry::kEmpty ? std::string() : entrants[list[i].player].name,
         list[i].value});
  return places;
}

std::string PacketName(std::string name) {
  // The cut can end just after a blank inside a name. ShowableText refuses a blank at the end, and
  // ReadPacket would then refuse the whole packet, so such blanks are taken off.
  name = SafeName(name).substr(0, kLongestPlayerName);
  while (name.ends_with(' ')) name.pop_back();
  return name;
}

}  // namespace

std::string TaggedName(const std::string& name, const std::string& tag) {
  // The name gets what the "@" and the tag leave of 23 columns: a tag of 4 leaves 18, one of 8
  // leaves 14. The min keeps at least one column for the name and the unsigned subtraction from
  // wrapping on a long tag.
  return name.substr(0, kNameColumns - 1 - std::min(tag.size(), kNameColumns - 2)) + "@" + tag;
}

LeagueView RankLeague(const std::string& league, const HeldStandings& held) {
  LeagueView view{league, {}, {}};
  std::vector<Entrant> entrants;
  for (const HeldMember& member : held.members) {
    // Quiet members are listed by tag, but their players are still ranked below.
    if (member.quiet) view.quiet.push_back(member.standings.tag);
    for (const LeaguePlayer& player : member.standings.players)
      entrants.push_back({TaggedName(player.name, member.standings.tag), &player});
  }
  view.lists = {Ranked(entrants, &LeaguePlayer::gold), Ranked(entrants, &LeaguePlayer::kills)};
  return view;
}

std::string LeagueBulletin(const LeagueView& view) {
  std::string text = ScoreBulletin(view.lists, "LEAGUE TOP TEN");
  text += "\r\n" + view.league + "\r\n";
  if (!view.quiet.empty()) {
    text += "Quiet:";
    for (const std::string& tag : view.quiet) text += " " + tag;
    text += "\r\n";
  }
  return text;
}

Standings OwnStandings(const fs::path& dir, const MemberIdentity& identity) {
  // Sequence and time stay 0 here; they belong to an export and not to the players.
  Standings own{identity.league, identity.tag, 0, 0, {}};
  const GameData data(ReadFileIfAny(dir / kGameData).value_or(""));
  for (const auto& line : data.Lines()) {
    // Stops adding at the most players ReadPacket accepts, as one more would have the packet
    // refused.
    if (!line.record || own.players.size() == kMostPacketPlayers) continue;
    const StoredRecord& r = *line.record;
    own.players.push_back(
        {PacketName(std::string(r.name)), r.totalKills, r.gold, r.opponentClass, r.health > 0});
  }
  return own;
}

HeldStandings ReadHeldStandings(const fs::path& dir) {
  return ParseHeldStandings(ReadFileIfAny(dir / kLeagueStandingsFile, kMegabyte).value_or(""));
}

namespace {

// The directory's own players as they stand now take the place of those
// it last exported, and members the league no longer names are dropped.
void Refresh(HeldStandings& held, const fs::path& dir, const LeagueConfig& config,
             const std::optional<MemberIdentity>& identity) {
  // Dropping comes first, so the search for this member's own entry below sees only members of the
  // league.
  std::erase_if(held.members,
                [&config](const HeldMember& m) { return !config.Find(m.standings.tag); });
  // A directory whose own tag is not in LEAGUE.CFG adds nothing, or it would bring back an entry
  // just dropped.
  if (!identity || !config.Find(identity->tag)) return;
  Standings own = OwnStandings(dir, *identity);
  own.players = ShownPlayers(own.players);
  // Only the players are replaced: the entry keeps the sequence and time it was held with. A new
  // entry starts with both at 0.
  if (HeldMember* member = held.Find(identity->tag))
    member->standings.players = std::move(own.players);
  else
    held.members.push_back({std::move(own), false});
}

}  // namespace

bool InLeague(const fs::path& dir) {
  std::error_code error;
  return fs::exists(fs::symlink_status(dir / kLeagueConfigFile, error));
}

std::optional<LeagueView> ReadLeagueView(const fs::path& dir) {
  if (!InLeague(dir)) return std::nullopt;
  const LeagueConfig config = ReadLeagueConfig(dir);
  HeldStandings held = ReadHeldStandings(dir);
  Refresh(held, dir, config, ReadMemberIdentity(dir));
  return RankLeague(config.name, held);
}

void WriteLeagueFiles(FileReplacement& files, const fs::path& dir, const LeagueConfig& config,
                      HeldStandings& held, int64_t now) {
  const auto identity = ReadMemberIdentity(dir);
  Refresh(held, dir, config, identity);
  // The default of 7 days comes to 604800 seconds; a member silent for exactly that long is not
  // quiet yet.
  const int64_t quietAfter =
      static_cast<int64_t>(identity ? identity->quietDays : kDefaultQuietDays) * kSecondsADay;
  // Gives every configured member an entry. Its time of 0 lies so far back that the loop below
  // finds it quiet by the same sum as the others.
  for (const LeagueMember& member : config.members)
    if (!held.Find(member.tag)) held.members.push_back({{{}, member.tag, 0, 0, {}}, true});
  // This directory's own member is never quiet, however old its last export, as its players have
  // just been read afresh.
  for (HeldMember& member : held.members)
    member.quiet = !(identity && identity->tag == member.standings.tag) &&
                   now - member.standings.time > quietAfter;
  // `held` must have its quiet marks by now, since both texts are made from it. One replacement
  // carries both files, so the bulletin goes out with the standings it was made from.
  files.Add(dir / kLeagueStandingsFile, HeldStandingsText(held));
  files.Add(dir / kLeagueBulletinFile, LeagueBulletin(RankLeague(config.name, held)));
}
