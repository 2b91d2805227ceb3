/*
 * Checks that signed league packets survive a round trip and that damaged, forged or oversized
 * ones are refused with a telling reason; the league config parser gets the same treatment. The
 * fixture makes fresh keys and a two-member config, and the tests feed ReadPacket either
 * PacketText's output or a hand-written body signed on the spot. Signing a malformed body with a
 * member's real key is what lets a test reach the checks on its content.
 */
#include "league/packet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

struct Keys {
  Keys() { MakeKeyPair(pub, secret); }
  PublicKey pub;
  SecretKey secret;
};

struct PacketCase : ::testing::Test {
  // Declared before config, whose initialiser reads the public keys of north and south; stranger
  // stays out of the config, so its signatures match no member.
  Keys north, south, stranger;
  LeagueConfig config{"Test League",
                      {{"NORTH", "The North", north.pub}, {"SOUTH", "The South", south.pub}}};

  Standings Northern(std::vector<LeaguePlayer> players = {{"Conan", 12, 300, 2, true}}) const {
    return {"Test League", "NORTH", 7, 1766300000, std::move(players)};
  }
  // The signature covers the body exactly as given, its last line end included, so any edit to the
  // body has to be made before this call.
  std::string Signed(const std::string& body, const SecretKey& key) const {
    return body + "signature " + HexText(Sign(body, key)) + "\n";
  }
  // The extra lines land between the header fields and the one player line; text a test appends to
  // the result comes after that player.
  std::string Body(const std::string& tag = "NORTH", const std::string& league = "Test League",
                   const std::string& extra = "") const {
    return "sandreavers-league 1\nleague " + league + "\ntag " + tag +
           "\nsequence 7\ntime 1766300000\n" + extra + "player 12 300 2 1 Conan\n";
  }
};

TEST_F(PacketCase, WhatIsWrittenReadsBackAsWritten) {
  // The second player carries the awkward values: a name byte above 0x7F, negative kills and a
  // false flag.
  const Standings s = Northern({{"Conan", 12, 300, 2, true}, {"Dead \x8E", -1, 0, 0, false}});
  PacketVerdict verdict = ReadPacket(PacketText(s, north.secret), config);
  ASSERT_TRUE(verdict.standings) << verdict.reason;
  EXPECT_EQ(verdict.standings->tag, "NORTH");
  EXPECT_EQ(verdict.standings->sequence, 7u);
  EXPECT_EQ(verdict.standings->time, 1766300000);
  EXPECT_EQ(verdict.standings->players, s.players);
}

TEST_F(PacketCase, ANewerVersionsFieldsArePassedOver) {
  std::string body = Body("NORTH", "Test League", "rank-points 55 12\nseason 3\n");
  // The first " 1" before a line end is the version on the opening line, so this turns version 1
  // into 2 and leaves the player line alone.
  body.replace(body.find(" 1\n"), 3, " 2\n");
  PacketVerdict verdict = ReadPacket(Signed(body + "trophy gold\n", north.secret), config);
  ASSERT_TRUE(verdict.standings) << verdict.reason;
  EXPECT_EQ(verdict.standings->players, (std::vector<LeaguePlayer>{{"Conan", 12, 300, 2, true}}));
}

TEST_F(PacketCase, RefusedPacketsSayWhy) {
  const std::string good = PacketText(Northern(), north.secret);
  std::string flipped = good;
  flipped[flipped.find("300")] = '9';  // gold changed after signing
  // The reason is matched as a substring. Body already holds one player, so a bad line appended to
  // it is reported as player 2; 40000 gold fails there because a signed 16-bit number ends at
  // 32767.
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"forged with another key", Signed(Body(), stranger.secret), "bad signature"},
      {"signed by another member", Signed(Body(), south.secret), "bad signature"},
      {"changed after signing", flipped, "bad signature"},
      {"unknown member", Signed(Body("WEST"), stranger.secret), "not in LEAGUE.CFG"},
      {"another league", Signed(Body("NORTH", "Other League"), north.secret), "another league"},
      {"cut in the body", good.substr(0, good.find("player") + 8), "cut short"},
      {"cut in the signature", good.substr(0, good.size() - 20), "cut short"},
      {"empty", "", "cut short"},
      {"not a packet", Signed("hello\nleague Test League\n", north.secret), "not a league packet"},
      {"a field twice", Signed(Body() + "tag SOUTH\n", north.secret), "stands twice"},
      {"no sequence",
       Signed("sandreavers-league 1\nleague Test League\ntag NORTH\ntime 1\n", north.secret),
       "no sequence"},
      {"an escape in a name", Signed(Body() + "player 1 1 1 1 Evil\x1b[2J\n", north.secret),
       "control bytes"},
      {"a line end in a name", Signed(Body() + "player 1 1 1 1 Ev\ril\n", north.secret),
       "control bytes"},
      {"a quote in a name", Signed(Body() + "player 1 1 1 1 \"Q\"\n", north.secret), "player 2"},
      {"a name too long",
       Signed(Body() + "player 1 1 1 1 " + std::string(41, 'x') + "\n", north.secret), "too long"},
      {"gold past 16 bits", Signed(Body() + "player 1 40000 1 1 Rich\n", north.secret), "player 2"},
      {"10 MB", Signed(Body() + std::string(10 * kMegabyte, 'x') + "\n", north.secret), "too big"},
      {"too many players",
       [&] {
         // Body brings one player of its own, so adding kMostPacketPlayers more ends exactly one
         // over the limit.
         std::string body = Body();
         for (size_t i = 0; i < kMostPacketPlayers; ++i)
           body += "player 1 1 1 1 P" + std::to_string(i) + "\n";
         return Signed(body, north.secret);
       }(),
       "too many players"},
  };
  for (const auto& c : cases) {
    PacketVerdict verdict = ReadPacket(c.bytes, config);
    EXPECT_FALSE(verdict.standings) << c.name;
    EXPECT_THAT(verdict.reason, HasSubstr(c.reason)) << c.name;
  }
}

TEST_F(PacketCase, EveryCutOfAPacketIsRefused) {
  const std::string good = PacketText(Northern(), north.secret);
  // Runs up to size - 2: for a packet of 200 bytes, lengths 0 to 198 must be refused, while 199,
  // which lacks only the final line end, is accepted below.
  for (size_t length = 0; length + 1 < good.size(); ++length)
    EXPECT_FALSE(ReadPacket(good.substr(0, length), config).standings) << length;
  EXPECT_TRUE(ReadPacket(good.substr(0, good.size() - 1), config).standings);  // only the LF
}

TEST_F(PacketCase, AThousandPlayersFit) {
  std::vector<LeaguePlayer> players;
  for (int i = 0; i < 1000; ++i)
    players.push_back(
        {"Warrior number " + std::to_string(i), static_cast<int16_t>(i), 32000, 9, true});
  const std::string packet = PacketText(Northern(players), north.secret);
  // Asks for less than a tenth of the size limit, so a thousand long names leave ample room.
  EXPECT_LT(packet.size(), kLargestPacket / 10);
  PacketVerdict verdict = ReadPacket(packet, config);
  ASSERT_TRUE(verdict.standings) << verdict.reason;
  EXPECT_EQ(verdict.standings->players.size(), 1000u);
}

TEST(LeagueConfig, ReadsMembersAndNamesTheBadLine) {
  Keys a;
  const std::string key = PublicKeyHex(a.pub);
  // CRLF line ends, a comment line and a blank line must all be skipped or stripped without
  // reaching the name, the BBS or the key.
  LeagueConfig config = ParseLeagueConfig(
      "# handed out by the coordinator\r\nNorthern Arena\r\n\r\nNORTH The Northern Keep " + key +
      "\r\n");
  EXPECT_EQ(config.name, "Northern Arena");
  ASSERT_EQ(config.members.size(), 1u);
  EXPECT_EQ(config.members[0].bbs, "The Northern Keep");
  EXPECT_EQ(config.members[0].key, a.pub);
  EXPECT_EQ(MemberLine(config.members[0]), "NORTH The Northern Keep " + key);
  const struct {
    std::string text;
    const char* reason;
  } bad[] = {
      {"", "no league name"},
      {"L\nNORTH BBS " + key.substr(2), "line 2: the key of NORTH"},
      {"L\nNO-RTH BBS " + key, "line 2: the tag"},
      {"L\nNORTH " + key, "line 2: a member line"},
      {"L\nA X " + key + "\nA Y " + key, "line 3: the tag A stands twice"},
      {"L\nA B\x1b[2JS " + key, "line 2: the BBS name"},
  };
  for (const auto& c : bad) {
    // A parse that succeeds falls through to ADD_FAILURE, so bad text accepted silently fails the
    // test too.
    try {
      ParseLeagueConfig(c.text);
      ADD_FAILURE() << c.reason;
    } catch (const LeagueError& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.reason));
    }
  }
}

}  // namespace
