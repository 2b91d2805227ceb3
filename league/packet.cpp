/*
 * Turns standings into signed text and checks such text back into standings. A packet is a magic
 * line, four fields, a line for each player and a signature over all before it. ReadPacket tests
 * the size, splits off the signature, collects the fields, finds the member by tag and verifies
 * with that member's key; only then does it parse numbers and players. The first failure ends the
 * reading, and its reason takes the place of the standings.
 */
#include "league/packet.h"

#include "league/league_text.h"

namespace {

constexpr std::string_view kMagic = "sandreavers-league";
// The line end in front ties the keyword to the start of a line, so a player whose name holds
// "signature " does not match.
constexpr std::string_view kSignatureKeyword = "\nsignature ";

// The views point into the packet's bytes. An optional tells a field that is absent from one that
// is there but empty.
struct Fields {
  std::optional<std::string_view> league, tag, sequence, time;
  std::vector<std::string_view> players;
};

// Reads the signed part's lines; the reason when they are not a packet's.
std::string ReadFields(std::string_view body, Fields& fields) {
  const std::vector<std::string_view> lines = TextLines(body);
  if (lines.empty()) return "not a league packet";
  auto [magic, version] = SplitWord(lines[0]);
  // Any version from 1 up is read, which goes with passing over unknown fields below.
  if (magic != kMagic || !ParseSigned(version, 1, INT32_MAX)) return "not a league packet";
  for (size_t i = 1; i < lines.size(); ++i) {
    auto [keyword, value] = SplitWord(lines[i]);
    std::optional<std::string_view>* field = keyword == "league"     ? &fields.league
                                             : keyword == "tag"      ? &fields.tag
                                             : keyword == "sequence" ? &fields.sequence
                                             : keyword == "time"     ? &fields.time
                                                                     : nullptr;
    // The count is tested before adding, so a packet with exactly the most players still passes.
    if (keyword == "player") {
      if (fields.players.size() == kMostPacketPlayers)
        return "too many players: the most is " + std::to_string(kMostPacketPlayers);
      fields.players.push_back(value);
    } else if (field) {
      // A field given twice is refused, so no reader has to choose which of the two counts.
      if (*field) return "the field " + std::string(keyword) + " stands twice";
      *field = value;
    }  // a field of a newer version: passed over
  }
  for (auto [field, name] : {std::pair{&fields.league, "league"},
                             {&fields.tag, "tag"},
                             {&fields.sequence, "sequence"},
                             {&fields.time, "time"}})
    if (!*field) return std::string("no ") + name + " field";
  return {};
}

// Splits the packet at its signature line; the reason when it has none.
std::string SplitSignature(std::string_view bytes, std::string_view& body, std::string& signature) {
  // Searching from the end finds the last signature line; anything like one further up stays part
  // of the signed body.
  const size_t at = bytes.rfind(kSignatureKeyword);
  if (at == std::string_view::npos) return "cut short: no signature";
  // The + 1 keeps the line end before "signature" in the body. PacketText signs its text with that
  // line end, so without it no signature would match.
  body = bytes.substr(0, at + 1);
  std::string_view line = bytes.substr(at + kSignatureKeyword.size());
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  auto raw = FromHex(line, kSignatureSize);
  // 64 bytes take 128 digits: a shorter line is reported as cut short, while one of full length or
  // more is reported as not hex.
  if (!raw)
    return line.size() < kSignatureSize * 2 ? "cut short: the signature is incomplete"
                                            : "the signature is not hex";
  signature = std::move(*raw);
  return {};
}

PacketVerdict Refuse(std::string reason) {
  return {std::nullopt, std::move(reason)};
}

}  // namespace

// The name stands last because it may hold blanks: 12 kills, 300 gold, class 2, alive, "Dune Rat"
// gives "12 300 2 1 Dune Rat". ParsePlayerFields depends on this order.
std::string PlayerFields(const LeaguePlayer& p) {
  return std::to_string(p.kills) + " " + std::to_string(p.gold) + " " +
         std::to_string(p.opponentClass) + " " + (p.alive ? "1 " : "0 ") + p.name;
}

std::optional<LeaguePlayer> ParsePlayerFields(std::string_view fields) {
  LeaguePlayer player;
  int16_t* numbers[] = {&player.kills, &player.gold, &player.opponentClass};
  // Each pass takes one word and leaves the rest: "12 300 2 1 Dune Rat" is down to "1 Dune Rat"
  // after three, and the split below leaves the name whole.
  for (int16_t* number : numbers) {
    auto [word, rest] = SplitWord(fields);
    // The bounds make the cast below exact: 40000 is refused and does not wrap to a negative
    // number.
    auto value = ParseSigned(word, INT16_MIN, INT16_MAX);
    if (!value) return std::nullopt;
    *number = static_cast<int16_t>(*value);
    fields = rest;
  }
  auto [alive, name] = SplitWord(fields);
  if ((alive != "0" && alive != "1") || !ShowableText(name, kLongestPlayerName))
    return std::nullopt;
  player.alive = alive == "1";
  player.name = name;
  return player;
}

// Names are written as they come, so the caller must bring names that ShowableText accepts, or the
// receiver refuses the packet.
std::string PacketText(const Standings& s, const SecretKey& secret) {
  std::string text = std::string(kMagic) + " " + std::to_string(kPacketVersion) + "\nleague " +
                     s.league + "\ntag " + s.tag + "\nsequence " + std::to_string(s.sequence) +
                     "\ntime " + std::to_string(s.time) + "\n";
  for (const LeaguePlayer& player : s.players) text += "player " + PlayerFields(player) + "\n";
  return text + "signature " + HexText(Sign(text, secret)) + "\n";
}

PacketVerdict ReadPacket(std::string_view bytes, const LeagueConfig& config) {
  if (bytes.size() > kLargestPacket)
    return Refuse("too big: more than " + SizeText(kLargestPacket));
  std::string_view body;
  std::string signature;
  Fields fields;
  if (std::string why = SplitSignature(bytes, body, signature); !why.empty()) return Refuse(why);
  if (std::string why = ReadFields(body, fields); !why.empty()) return Refuse(why);
  // The claimed league and tag are not verified yet, so they are cut to 60 and 20 bytes before
  // they go into a reason.
  if (*fields.league != config.name)
    return Refuse("from another league: \"" + std::string(fields.league->substr(0, 60)) + "\"");
  // The tag has to be read before the signature is checked, as it says whose key to use. A false
  // tag picks a key that the signature does not fit.
  const LeagueMember* member = config.Find(*fields.tag);
  if (!member)
    return Refuse("from a member not in LEAGUE.CFG: \"" + std::string(fields.tag->substr(0, 20)) +
                  "\"");
  // Verifies the body's bytes as they came, not text rebuilt from the fields, so fields this
  // reader passes over are covered too.
  if (!Verify(body, signature, member->key))
    return Refuse("bad signature: not signed with the key of " + member->tag);
  Standings standings{config.name, member->tag, 0, 0, {}};
  // The sequence may use all 64 bits, unsigned; the time is signed and must not be below 0.
  auto sequence = ParseCount(*fields.sequence);
  auto time = ParseSigned(*fields.time, 0, INT64_MAX);
  if (!sequence || !time) return Refuse("the sequence or the time is not a number");
  standings.sequence = *sequence;
  standings.time = *time;
  // One player that does not parse refuses the whole packet, so standings are not taken in part.
  // The reason counts players from 1.
  for (size_t i = 0; i < fields.players.size(); ++i) {
    auto player = ParsePlayerFields(fields.players[i]);
    if (!player)
      return Refuse("player " + std::to_string(i + 1) +
                    ": not numbers and a name that may be shown (control bytes, too long)");
    standings.players.push_back(std::move(*player));
  }
  return {std::move(standings), {}};
}
