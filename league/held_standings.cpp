/*
 * Turns the league's held standings into text and back, and picks which players a member keeps.
 * When read, a player line is added to the member held last, so the writer puts each member line
 * ahead of its players. Members are found by a plain scan for the exact tag.
 */
#include "league/held_standings.h"

#include <algorithm>

#include "league/league_text.h"
#include "store/ranking.h"

namespace {

constexpr size_t kPlaces = 10;

std::vector<size_t> TopPlaces(const std::vector<LeaguePlayer>& players,
                              int16_t LeaguePlayer::*value) {
  std::vector<RankEntry> list;
  // The index travels with the value, so a place still points to its player after RankByValue has
  // reordered the list.
  for (size_t i = 0; i < players.size(); ++i)
    list.push_back({players[i].*value, static_cast<uint32_t>(i)});
  RankByValue(list, kPlaces);
  std::vector<size_t> places;
  for (size_t i = 0; i < std::min(kPlaces, list.size()); ++i) places.push_back(list[i].player);
  return places;
}

std::optional<HeldMember> ParseMemberLine(std::string_view fields) {
  auto [tag, rest] = SplitWord(fields);
  auto [sequence, rest2] = SplitWord(rest);
  auto [time, state] = SplitWord(rest2);
  auto seq = ParseCount(sequence);
  auto when = ParseSigned(time, 0, INT64_MAX);
  if (!ValidLeagueTag(tag) || !seq || !when) return std::nullopt;
  // A state word other than `quiet` reads as active.
  return HeldMember{{{}, std::string(tag), *seq, *when, {}}, state == "quiet"};
}

}  // namespace

// The pointer reaches into `members` and must not be used after that vector grows.
HeldMember* HeldStandings::Find(std::string_view tag) {
  for (HeldMember& member : members)
    if (member.standings.tag == tag) return &member;
  return nullptr;
}

const HeldMember* HeldStandings::Find(std::string_view tag) const {
  return const_cast<HeldStandings*>(this)->Find(tag);
}

HeldStandings ParseHeldStandings(std::string_view text) {
  HeldStandings held;
  for (std::string_view line : TextLines(text)) {
    auto [keyword, fields] = SplitWord(line);
    if (keyword == "member") {
      if (auto member = ParseMemberLine(fields); member && !held.Find(member->standings.tag))
        held.members.push_back(std::move(*member));
    } else if (keyword == "player" && !held.members.empty()) {
      if (auto player = ParsePlayerFields(fields))
        held.members.back().standings.players.push_back(std::move(*player));
    }
  }
  return held;
}

std::string HeldStandingsText(const HeldStandings& held) {
  std::string text;
  for (const HeldMember& member : held.members) {
    const Standings& s = member.standings;
    text += "member " + s.tag + " " + std::to_string(s.sequence) + " " + std::to_string(s.time) +
            (member.quiet ? " quiet\n" : " active\n");
    for (const LeaguePlayer& player : s.players) text += "player " + PlayerFields(player) + "\n";
  }
  return text;
}

// Joins the ten highest by gold with those of the ten highest by kills not already among them. If
// gold picks indexes 0 to 9 and kills picks 2 to 11, twelve players are kept. Sorting the indexes
// restores the order they came in; a list of ten or fewer comes back whole.
std::vector<LeaguePlayer> ShownPlayers(const std::vector<LeaguePlayer>& players) {
  std::vector<size_t> kept = TopPlaces(players, &LeaguePlayer::gold);
  for (size_t i : TopPlaces(players, &LeaguePlayer::kills))
    if (std::find(kept.begin(), kept.end(), i) == kept.end()) kept.push_back(i);
  std::sort(kept.begin(), kept.end());
  std::vector<LeaguePlayer> shown;
  for (size_t i : kept) shown.push_back(players[i]);
  return shown;
}
