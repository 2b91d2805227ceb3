/*
 * Tests the export, import and relay of a league's signed player standings directly on files, with
 * no mailer between. Members export packets into a shared inbound folder; an import there checks
 * them, merges the good ones into the importing member's standings and refreshes what its screens
 * and bulletin show. Refused packets move to the inbound's `bad` folder with a logged reason,
 * which the tests compare along with the counts. The time is passed in as an argument, so sequence
 * numbers and quiet days are exact.
 */
#include "league/league_exchange.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "league/league_fixture.h"
#include "league/league_member.h"
#include "league/league_view.h"
#include "store/file_error.h"
#include "store/player_store.h"

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

constexpr int64_t kDay = 24 * 60 * 60;
// The base time of the tests in seconds. A member's first export uses the clock as its sequence
// number, so this value also appears in packet names.
constexpr int64_t kMonday = 1766300000;

// Two members with their own keys and one LEAGUE.CFG, sharing an inbound. Log lines are caught, so
// a test can also require that nothing was logged.
struct Exchange : ::testing::Test {
  LeagueMembers league{{"NORTH", "SOUTH"}};
  // Built from the league's root, so it has to be declared after `league`. SetUp creates the
  // folder.
  fs::path inbound = league.root.path / "inbound";
  CaughtLog log;

  void SetUp() override {
    fs::create_directory(inbound);
    league.Players("NORTH", {Warrior("Conan", 12, 300), Warrior("Bel", 30, 5)});
    league.Players("SOUTH", {Warrior("Red Sonja", 20, 900)});
  }
  // Imports without a folder of boxes, so nothing is relayed.
  ImportReport Import(const std::string& tag, int64_t now = kMonday) {
    return ImportPackets(league.Dir(tag), inbound, now);
  }
  LeagueView View(const std::string& tag) { return *ReadLeagueView(league.Dir(tag)); }
  // The `bad` folder appears with the first refused packet; before that the list is empty. Names
  // are sorted because a directory is listed in no particular order.
  std::vector<std::string> SetAside() {
    std::vector<std::string> names;
    if (fs::exists(inbound / "bad"))
      for (const auto& entry : fs::directory_iterator(inbound / "bad"))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(Exchange, EachMemberSeesBothMembersPlayers) {
  const fs::path packet = ExportStandings(league.Dir("NORTH"), inbound, kMonday);
  EXPECT_EQ(packet.filename().string(), "NORTH-" + std::to_string(kMonday) + ".league");
  EXPECT_EQ(Import("SOUTH").taken, 1);
  EXPECT_FALSE(fs::exists(packet));
  const LeagueView view = View("SOUTH");
  EXPECT_EQ(view.league, kTestLeague);
  // SOUTH has not exported anything, yet Red Sonja is listed: an import brings in the importing
  // member's own players too.
  EXPECT_THAT(Shown(view.lists.gold),
              ElementsAre("Red Sonja@SOUTH=900", "Conan@NORTH=300", "Bel@NORTH=5"));
  EXPECT_THAT(Shown(view.lists.kills),
              ElementsAre("Bel@NORTH=30", "Red Sonja@SOUTH=20", "Conan@NORTH=12"));
  const std::string bulletin = ReadText(league.Dir("SOUTH") / kLeagueBulletinFile);
  EXPECT_THAT(bulletin, HasSubstr("LEAGUE TOP TEN\r\n"));
  // A bulletin row pairs the same rank of both lists: Conan is second by gold with 300, Red Sonja
  // second by kills with 20.
  EXPECT_THAT(
      bulletin,
      HasSubstr("\r\nConan@NORTH             300            Red Sonja@SOUTH            20\r\n"));
  EXPECT_THAT(log.lines, IsEmpty());
}

TEST_F(Exchange, ANewerPacketReplacesAndAReplayChangesNothing) {
  const fs::path monday = ExportStandings(league.Dir("NORTH"), inbound, kMonday);
  // Kept now because the import deletes the packet it takes.
  const std::string replayed = ReadText(monday);
  Import("SOUTH");
  league.Players("NORTH", {Warrior("Conan", 0, 0, 0)});  // Bel gone, Conan died and began again
  const fs::path tuesday = ExportStandings(league.Dir("NORTH"), inbound, kMonday + kDay);
  const std::string newest = ReadText(tuesday);
  EXPECT_EQ(Import("SOUTH", kMonday + kDay).taken, 1);
  // A newer packet replaces all the member's standings rather than adding to them, so Bel, missing
  // from it, is gone.
  EXPECT_THAT(Shown(View("SOUTH").lists.gold), ElementsAre("Red Sonja@SOUTH=900", "Conan@NORTH=0"));

  const std::string held = ReadText(league.Dir("SOUTH") / kLeagueStandingsFile);
  WriteText(monday, replayed);
  WriteText(tuesday, newest);
  // Monday's sequence is below the one held for NORTH and Tuesday's equals it. Both are refused,
  // so a packet has to be strictly newer to be taken.
  const ImportReport report = Import("SOUTH", kMonday + kDay);
  EXPECT_EQ(report.taken, 0);
  EXPECT_EQ(report.setAside, 2);
  EXPECT_THAT(SetAside(), ElementsAre(monday.filename(), tuesday.filename()));
  EXPECT_THAT(log.lines,
              ElementsAre(HasSubstr(": replayed or late: sequence " + std::to_string(kMonday)),
                          HasSubstr(": replayed or late")));
  EXPECT_EQ(ReadText(league.Dir("SOUTH") / kLeagueStandingsFile), held);
  WriteText(monday, replayed);  // set aside again, under a name of its own
  Import("SOUTH", kMonday + kDay);
  EXPECT_THAT(SetAside(), ElementsAre(monday.filename(), monday.filename().string() + ".1",
                                      tuesday.filename()));
}

TEST_F(Exchange, BadPacketsAreSetAsideWithTheirReasonAndChangeNothing) {
  ExportStandings(league.Dir("NORTH"), inbound, kMonday);
  Import("SOUTH");
  const std::string held = ReadText(league.Dir("SOUTH") / kLeagueStandingsFile);
  // Exported outside the inbound, since a whole packet with this newer sequence would be taken and
  // change the standings.
  const std::string good = [&] {
    const fs::path p = ExportStandings(league.Dir("NORTH"), league.root.path, kMonday + kDay);
    return ReadText(p);
  }();
  WriteText(inbound / "cut.league", good.substr(0, good.size() / 2));
  WriteText(inbound / "huge.league", std::string(10 * kMegabyte, 'x'));
  LeagueMembers other{{"NORTH"}};  // another directory with the same tag and its own key
  other.Players("NORTH", {Warrior("Impostor", 999, 30000)});
  // Dated two days ahead, so it cannot be refused as late and only the wrong key is left to stop
  // it.
  fs::copy_file(ExportStandings(other.Dir("NORTH"), other.root.path, kMonday + 2 * kDay),
                inbound / "forged.league");
  LeagueMembers stranger{{"WEST"}};
  fs::copy_file(ExportStandings(stranger.Dir("WEST"), stranger.root.path, kMonday),
                inbound / "west.league");
  // Opening a pipe that nobody writes to would block the import, so it has to be refused for its
  // kind before it is read.
  ASSERT_EQ(mkfifo((inbound / "fifo.league").c_str(), 0600), 0);
  WriteText(inbound / "mail.pkt", "not ours");
  // Terminal escape codes in both the file name and the league's name. The log must show a
  // question mark for each control character, while the file keeps its name on disk.
  WriteText(
      inbound / "x\x1b[2J.league",
      "sandreavers-league 1\nleague \x1b]0;owned\x07\ntag NORTH\nsequence 1\ntime 1\nsignature " +
          std::string(128, '0') + "\n");

  // The cut, huge, forged, west, fifo and escape-code files make six. The .pkt file is not
  // counted, as it is left alone.
  EXPECT_EQ(Import("SOUTH", kMonday + kDay).setAside, 6);
  EXPECT_THAT(SetAside(), ElementsAre("cut.league", "fifo.league", "forged.league", "huge.league",
                                      "west.league", "x\x1b[2J.league"));
  EXPECT_THAT(log.lines,
              ElementsAre(HasSubstr("cut.league: cut short"), HasSubstr("fifo.league: not a file"),
                          HasSubstr("forged.league: bad signature"),
                          HasSubstr("huge.league: longer than 1 MB"),
                          HasSubstr("west.league: from a member not in LEAGUE.CFG"),
                          "x?[2J.league: from another league: \"?]0;owned?\"; set aside as " +
                              (inbound / "bad" / "x?[2J.league").string()));
  EXPECT_EQ(ReadText(league.Dir("SOUTH") / kLeagueStandingsFile), held);
  EXPECT_TRUE(fs::exists(inbound / "mail.pkt"));  // the mailer's, not the league's
}

TEST_F(Exchange, AThousandPlayersAreCutToWhatTheScreensShow) {
  std::vector<PlayerRecord> players;
  // Gold falls as kills rise: Warrior 0 has 1000 gold and no kills, Warrior 999 has 1 gold and 999
  // kills. The two top tens then share nobody, which makes 20 players to keep, the most two lists
  // of ten can need.
  for (int i = 0; i < 1000; ++i)
    players.push_back(Warrior("Warrior " + std::to_string(i), i, 1000 - i));
  league.Players("NORTH", players);
  ExportStandings(league.Dir("NORTH"), inbound, kMonday);
  Import("SOUTH");
  // The packet is still taken when it holds too many players, but the excess is logged.
  EXPECT_THAT(log.lines, ElementsAre(HasSubstr("NORTH sent 1000 players")));
  const std::string held = ReadText(league.Dir("SOUTH") / kLeagueStandingsFile);
  EXPECT_EQ(std::count(held.begin(), held.end(), '\n'),
            1 + 20 + 1 + 1);  // two members, 20 + 1 players
  const LeagueView view = View("SOUTH");
  EXPECT_EQ(view.lists.gold[0].name, "Warrior 0@NORTH");
  EXPECT_EQ(view.lists.kills[0].name, "Warrior 999@NORTH");
}

TEST_F(Exchange, AMemberSilentForTheQuietDaysIsShownQuiet) {
  ExportStandings(league.Dir("NORTH"), inbound, kMonday);
  // Exactly the allowed number of days after NORTH's packet is not yet quiet; one second more,
  // below, is.
  Import("SOUTH", kMonday + kDefaultQuietDays * kDay);
  EXPECT_THAT(View("SOUTH").quiet, IsEmpty());
  // An export also refreshes the member's own view and bulletin for its time. The packet goes to
  // the root folder, as nobody is to import it.
  ExportStandings(league.Dir("SOUTH"), league.root.path, kMonday + kDefaultQuietDays * kDay + 1);
  const LeagueView view = View("SOUTH");
  EXPECT_THAT(view.quiet, ElementsAre("NORTH"));
  // Being quiet does not take a member's players off the lists.
  EXPECT_THAT(Shown(view.lists.gold),
              ElementsAre("Red Sonja@SOUTH=900", "Conan@NORTH=300", "Bel@NORTH=5"));
  EXPECT_THAT(ReadText(league.Dir("SOUTH") / kLeagueBulletinFile), HasSubstr("Quiet: NORTH\r\n"));
  // Never heard from at all: quiet too.
  ExportStandings(league.Dir("NORTH"), league.root.path, kMonday);
  EXPECT_THAT(View("NORTH").quiet, ElementsAre("SOUTH"));
}

TEST_F(Exchange, ARelayCopiesEachGoodPacketToEveryOtherMember) {
  LeagueMembers hub{{"NORTH", "SOUTH", "EAST"}};
  const fs::path boxes = hub.root.path / "boxes";
  fs::create_directory(boxes);
  fs::remove(hub.Dir("EAST") / kLeagueMemberFile);  // the hub only relays
  hub.Players("NORTH", {Warrior("Conan", 12, 300)});
  const fs::path packet = ExportStandings(hub.Dir("NORTH"), inbound, kMonday);
  const std::string bytes = ReadText(packet);
  // The same packet under a second name. Its sequence is no newer than the first copy's, so it is
  // set aside and not relayed.
  fs::copy_file(packet, inbound / "again.league");
  ImportReport report = ImportPackets(hub.Dir("EAST"), inbound, kMonday, boxes);
  EXPECT_EQ(report.taken, 1);
  EXPECT_EQ(report.setAside, 1);
  EXPECT_EQ(ReadText(boxes / "SOUTH" / packet.filename()), bytes);
  // With its member file removed the hub is not EAST to the import, so EAST gets a copy in its box
  // like any other member.
  EXPECT_EQ(ReadText(boxes / "EAST" / packet.filename()), bytes);
  EXPECT_FALSE(fs::exists(boxes / "NORTH"));
  EXPECT_EQ(std::distance(fs::directory_iterator(boxes / "SOUTH"), fs::directory_iterator()), 1);

  // A hub that plays too puts its own export among the others'; once.
  const fs::path own = ExportStandings(hub.Dir("SOUTH"), inbound, kMonday);
  fs::copy_file(own, inbound / "own-again.league");
  // SOUTH's own packet counts as taken here: it is copied to NORTH's and EAST's boxes but not to
  // SOUTH's, and the second copy is set aside.
  EXPECT_EQ(ImportPackets(hub.Dir("SOUTH"), inbound, kMonday, boxes).taken, 1);
  EXPECT_EQ(ReadText(boxes / "NORTH" / own.filename()), ReadText(boxes / "EAST" / own.filename()));
  EXPECT_FALSE(fs::exists(boxes / "SOUTH" / own.filename()));
  EXPECT_THAT(SetAside(), ElementsAre("again.league", "own-again.league"));
}

TEST_F(Exchange, MembersRefuseWhatWouldLeakOrMixTheirIdentity) {
  const fs::path dir = league.Dir("NORTH");
  EXPECT_EQ(fs::status(dir / kLeagueKeyFile).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // A second init is refused, so it cannot replace the key the other members already list.
  EXPECT_THROW(InitMember(dir, {kTestLeague, "NORTH", "Again", 7}), LeagueError);
  const std::string line = OwnMemberLine(dir);
  EXPECT_THAT(league.Config(), HasSubstr(line));
  // The line a member hands to the others must not contain the start of its key file.
  EXPECT_EQ(line.find(ReadText(dir / kLeagueKeyFile).substr(0, 64)), std::string::npos);

  // Runs a step that has to throw a LeagueError giving this reason. A step that returns is
  // reported as a failure, and an exception of another type leaves the helper and fails the test.
  const auto refused = [](const std::function<void()>& step, const char* why) {
    try {
      step();
      ADD_FAILURE() << why;
    } catch (const LeagueError& error) {
      EXPECT_THAT(error.what(), HasSubstr(why));
    }
  };
  const auto exportNorth = [&] { ExportStandings(dir, inbound, kMonday); };
  // One extra read bit for the group is enough for a refusal. It is removed again so that the next
  // refusal has a single cause.
  fs::permissions(dir / kLeagueKeyFile, fs::perms::group_read, fs::perm_options::add);
  refused(exportNorth, "others may read it");
  fs::permissions(dir / kLeagueKeyFile, fs::perms::group_read, fs::perm_options::remove);
  fs::rename(dir / kLeagueKeyFile, dir / "key");
  // The link leads to the member's real key with its proper mode, so the refusal can only be for
  // the link itself.
  fs::create_symlink("key", dir / kLeagueKeyFile);  // a link someone else could point anywhere
  refused(exportNorth, "a symbolic link");
  fs::remove(dir / kLeagueKeyFile);
  fs::rename(dir / "key", dir / kLeagueKeyFile);
  WriteText(dir / kLeagueConfigFile, "Other League\n");
  // The member's files remember the league it joined, so a LEAGUE.CFG naming another one is
  // refused even with no packets waiting.
  refused([&] { Import("NORTH"); }, "this member joined \"Test League\"");
}

TEST_F(Exchange, PacketsThatArriveTogetherAreTakenOldestFirst) {
  // Nine digits against ten: by name "NORTH-1000000000" comes before "NORTH-999999999", as 1 sorts
  // before 9. An import in name order would take the newer packet first and then refuse the older
  // as late, giving 1 taken and 1 set aside instead of 2 and 0.
  const fs::path older = ExportStandings(league.Dir("NORTH"), inbound, 999999999);
  league.Players("NORTH", {Warrior("Conan", 13, 301)});
  ExportStandings(league.Dir("NORTH"), inbound, 1000000000);  // sorts first by name
  const ImportReport report = Import("SOUTH");
  EXPECT_EQ(report.taken, 2);
  EXPECT_EQ(report.setAside, 0);
  EXPECT_EQ(older.filename().string(), "NORTH-999999999.league");
  EXPECT_THAT(Shown(View("SOUTH").lists.gold),
              ElementsAre("Red Sonja@SOUTH=900", "Conan@NORTH=301"));
}

TEST_F(Exchange, AnExportTheOthersWouldRefuseSaysWhy) {
  LeagueMembers newcomer{{"EAST"}};  // its own LEAGUE.CFG, not the league's
  WriteText(newcomer.Dir("EAST") / kLeagueConfigFile, league.Config());
  ExportStandings(newcomer.Dir("EAST"), inbound, kMonday);
  LeagueMembers rekeyed{{"NORTH"}};  // NORTH's name with a new key
  WriteText(rekeyed.Dir("NORTH") / kLeagueConfigFile, league.Config());
  ExportStandings(rekeyed.Dir("NORTH"), inbound, kMonday);
  ExportStandings(league.Dir("NORTH"), inbound, kMonday);
  // Both exports are still written; the log carries the warning. The third export, by the NORTH
  // that the config lists, adds no line.
  EXPECT_THAT(log.lines, ElementsAre(HasSubstr("EAST is not in LEAGUE.CFG"),
                                     HasSubstr("LEAGUE.CFG gives NORTH another key")));
}

TEST_F(Exchange, AnInboundOfManyBatchesIsTakenWhole) {
  std::vector<std::string> tags;
  for (int i = 0; i < 70; ++i) tags.push_back("M" + std::to_string(i));
  LeagueMembers many{tags};
  for (int i = 0; i < 70; ++i) {
    // Kills equal the member's number, so the top ten runs from Player 69 down to Player 60 and
    // shows that the last members were taken too.
    many.Players(tags[i], {Warrior("Player " + std::to_string(i), static_cast<int16_t>(i), 5)});
    ExportStandings(many.Dir(tags[i]), inbound, kMonday);
  }
  // The name claims sequence 1, but the contents are M69's packet unchanged. The import goes by
  // the contents.
  fs::copy_file(inbound / ("M69-" + std::to_string(kMonday) + ".league"), inbound / "M69-1.league");
  const ImportReport report = ImportPackets(many.Dir("M0"), inbound, kMonday);
  // M0 is the importer, and its own packet is among the 70.
  EXPECT_EQ(report.taken, 70);
  EXPECT_EQ(report.setAside, 1);  // the same packet again, whatever its name
  EXPECT_THAT(log.lines, ElementsAre(HasSubstr("replayed or late")));
  EXPECT_EQ(std::distance(fs::directory_iterator(inbound), fs::directory_iterator()), 1);  // bad/
  const LeagueView view = *ReadLeagueView(many.Dir("M0"));
  EXPECT_EQ(view.lists.kills[0].name, "Player 69@M69");
  EXPECT_EQ(view.lists.kills[9].name, "Player 60@M60");
}

TEST_F(Exchange, TheSequenceOnlyGrows) {
  // Skips the six characters of "NORTH-", so "NORTH-1766300000" gives 1766300000. It suits
  // five-letter tags.
  const auto sequence = [](const fs::path& p) { return std::stoull(p.stem().string().substr(6)); };
  const uint64_t first = sequence(ExportStandings(league.Dir("NORTH"), inbound, kMonday));
  // The number is the clock or one more than the last, whichever is larger. A second export at the
  // same time, or one a day earlier, therefore still counts up by one.
  EXPECT_EQ(sequence(ExportStandings(league.Dir("NORTH"), inbound, kMonday)), first + 1);
  EXPECT_EQ(sequence(ExportStandings(league.Dir("NORTH"), inbound, kMonday - kDay)),
            first + 2);                                   // the clock went back
  fs::remove(league.Dir("NORTH") / kLeagueSequenceFile);  // restored from an old backup
  // With no stored sequence the clock alone decides. A minute later is well above first + 2, so
  // the other members would still take the packet as newer.
  EXPECT_EQ(sequence(ExportStandings(league.Dir("NORTH"), inbound, kMonday + 60)),
            uint64_t(kMonday + 60));
}

}  // namespace

namespace {

TEST_F(Exchange, ImportsWaitForTheGamesLockAndTidyWhatADeadOneLeft) {
  ExportStandings(league.Dir("NORTH"), inbound, kMonday);
  // A temporary file of the standings, as a process that died while writing would leave it.
  const fs::path leftover = league.Dir("SOUTH") / ".LEAGUE.DAT.sandreavers-Ab12Cd";
  WriteText(leftover, "half a file");
  {
    FileLock node(league.Dir("SOUTH") / kPlayerFilesLock);  // a node saving
    int pauses = 0;
    // The pause only counts and does not sleep, so the test need not sit out the one-second limit.
    // More than one pause shows that the lock was tried again before the import gave up.
    LockWait wait{[&pauses](std::chrono::microseconds) { ++pauses; }, std::chrono::seconds(1)};
    EXPECT_THROW(ImportPackets(league.Dir("SOUTH"), inbound, kMonday, {}, wait), FileError);
    EXPECT_GT(pauses, 1);
    EXPECT_FALSE(fs::exists(league.Dir("SOUTH") / kLeagueStandingsFile));
    // Tidying needs the lock as well: while another node holds it, such a file could be one it is
    // still writing.
    EXPECT_TRUE(fs::exists(leftover));
  }
  // The lock was released at the end of the block. The import that gave up left the packet in
  // place, so this one takes it and removes the leftover.
  EXPECT_EQ(Import("SOUTH").taken, 1);  // the packet waited in the inbound
  EXPECT_FALSE(fs::exists(leftover));
}

}  // namespace
