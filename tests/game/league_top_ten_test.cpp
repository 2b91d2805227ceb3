// The league's top ten, reached by L from the TOP TEN screen.
#include "game/league_top_ten.h"

#include <gtest/gtest.h>

#include "combat/screen_expect.h"
#include "game/top_ten.h"
#include "league/league_exchange.h"
#include "league/league_fixture.h"
#include "league/league_member.h"
#include "store/game_data.h"
#include "store/player_store.h"
#include "support/rig.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t kMonday = 1766300000;

// The rig's game directory as the member HOME beside the member NORTH,
// holding NORTH's standings as of `now`.
void JoinLeague(Rig& rig, LeagueMembers& north, int64_t now = kMonday) {
  InitMember(rig.dir, {kTestLeague, "HOME", "Home BBS", 7});
  const std::string config = north.Config() + OwnMemberLine(rig.dir) + "\n";
  WriteText(rig.File(kLeagueConfigFile), config);
  // Both directories get the same text, NORTH's lines plus HOME's own, so the two sides agree on
  // who is in the league.
  WriteText(north.Dir("NORTH") / kLeagueConfigFile, config);
  north.Players("NORTH", {Warrior("Conan", 12, 300), Warrior("A name of twenty-four ch", 30, 5)});
  const fs::path inbound = north.root.path / "in";
  fs::create_directory(inbound);
  // The export is stamped kMonday whatever `now` is; only the import below uses `now`, so a later
  // `now` makes NORTH's standings old on arrival.
  ExportStandings(north.Dir("NORTH"), inbound, kMonday);
  ImportPackets(rig.dir, inbound, now);
}

// A game in the league beside NORTH, as of `now`.
struct LeagueGame {
  explicit LeagueGame(int64_t now = kMonday) { JoinLeague(rig, north, now); }
  // Both members are built before the constructor's body runs, so JoinLeague gets a finished rig
  // and NORTH.
  LeagueMembers north{{"NORTH"}};
  Rig rig;
};

int ShowTopTen(Rig& rig, std::string_view keys) {
  rig.Start();
  rig.game->player = Warrior("Dusty Rider", 20, 200);
  WriteText(rig.File(kGameData), RecordLine(rig.game->player));
  // Each key gets its own time, two seconds apart: for "l " the l comes at 2 s and the space at 4
  // s, so the second key meets the screen the first one led to.
  for (size_t i = 0; i < keys.size(); ++i)
    rig.Keys(keys.substr(i, 1), std::chrono::seconds(2 + 2 * i));
  return rig.Play([](Game& g) { TopTen(g); });
}

TEST(LeagueTopTen, LReachesTheLeaguesPlayersWithTheirTags) {
  LeagueGame game;
  Rig& rig = game.rig;
  EXPECT_EQ(ShowTopTen(rig, "l "), -1);
  EXPECT_TEXT_AT(rig, 8, 34, std::string("LEAGUE TOP TEN"));
  EXPECT_TEXT_AT(rig, 9, 4, std::string(kTestLeague));
  // Each row holds one place from two separate rankings: the left by Warrior's last number (300,
  // 200, 5), the right by its middle one (30, 20, 12). The 24-character name is cut to 17, so that
  // with "@NORTH" it takes 23 columns and leaves a blank before column 28.
  const char* places[][4] = {{"Conan@NORTH", "300", "A name of twenty-@NORTH", "30"},
                             {"Dusty Rider@HOME", "200", "Dusty Rider@HOME", "20"},
                             {"A name of twenty-@NORTH", "5", "Conan@NORTH", "12"}};
  for (int i = 0; i < 3; ++i) {
    const int row = 12 + i;
    // The added space pins the end of the text: without it, "5" would also match "50".
    EXPECT_TEXT_AT(rig, row, 4, std::string(places[i][0]) + " ") << row;
    EXPECT_TEXT_AT(rig, row, 28, std::string(places[i][1]) + " ") << row;
    EXPECT_TEXT_AT(rig, row, 43, std::string(places[i][2]) + " ") << row;
    EXPECT_TEXT_AT(rig, row, 67, std::string(places[i][3]) + " ") << row;
  }
  EXPECT_EQ(rig.Text(15, 3, 74), std::string(74, ' '));
  EXPECT_EQ(rig.Text(22, 3, 74), std::string(74, ' ')) << "no member is quiet";
}

TEST(LeagueTopTen, TheTopTenOffersTheLeagueOnlyInALeague) {
  {
    LeagueGame game;
    Rig& rig = game.rig;
    // The space comes first here, so the l arrives too late to open the league's list.
    EXPECT_EQ(ShowTopTen(rig, " l"), -1);
    EXPECT_TEXT_AT(rig, 23, 8, std::string("L: the league's top ten"));
    EXPECT_TEXT_AT(rig, 8, 37, std::string("TOP TEN")) << "any other key leaves";
  }
  Rig rig;
  EXPECT_EQ(ShowTopTen(rig, "l "), -1);
  EXPECT_TEXT_AT(rig, 8, 37, std::string("TOP TEN"));
  EXPECT_EQ(rig.Text(23, 6, 20).find("league"), std::string::npos);
}

TEST(LeagueTopTen, QuietMembersAreNamedAndBadFilesTold) {
  // Eight days pass between NORTH's export and the import, enough for it to count as quiet.
  LeagueGame game(kMonday + 8 * 24 * 60 * 60);
  Rig& rig = game.rig;
  EXPECT_EQ(ShowTopTen(rig, "l "), -1);
  EXPECT_TEXT_AT(rig, 22, 4, std::string("Quiet: NORTH"));
  EXPECT_TEXT_AT(rig, 12, 4, std::string("Conan@NORTH")) << "a quiet member's players stay";

  // The configuration now names a different league, and LeagueTopTen is called directly, so the
  // message must come from that screen itself.
  WriteText(rig.File(kLeagueConfigFile), "Another League\n");
  rig.Keys(" ", std::chrono::seconds(2));
  EXPECT_EQ(rig.Play([](Game& g) { LeagueTopTen(g); }), -1);
  EXPECT_TEXT_AT(rig, 12, 4, std::string("The league's standings cannot be read just now."));
}

}  // namespace
