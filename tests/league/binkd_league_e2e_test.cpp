// Two BBSes and a hub linked by real binkd mailers on loopback, the league's
// packets carried as files in their file boxes: export, poll, relay, poll,
// import, as the README's league section sets it up.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <map>
#include <optional>
#include <thread>

#include "league/league_fixture.h"
#include "league/league_member.h"
#include "league/league_view.h"
#include "store/game_data.h"
#include "store/player_store.h"
#include "support/game_server.h"
#include "support/real_call.h"

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Tries the usual system directories in turn and takes the first with an executable binkd. It does
// not search PATH, where the sbin directories are often missing for an ordinary user. An empty
// path means none was found, which SetUp turns into a skip.
fs::path FindBinkd() {
  for (const char* dir : {"/usr/sbin", "/usr/bin", "/usr/local/sbin", "/usr/local/bin"})
    if (access((fs::path(dir) / "binkd").c_str(), X_OK) == 0) return fs::path(dir) / "binkd";
  return {};
}

// The listener goes out of scope on return and only its port number is kept, so that binkd can
// bind the port itself later.
int FreePort() {
  Listener listener;
  return listener.port;
}

// One FTN node: its folders, its config (no nodelist: every link a node
// line with its address, port and password) and its binkd, serving.
class FtnNode {
 public:
  // The node line of a link needs the other node's port, which exists only once that node is
  // constructed. SetUp therefore passes no links here and appends them with WriteLinks before
  // Start. The home directory is held by reference and must outlive the node.
  FtnNode(const fs::path& binkd, const GameDirectory& home, std::string address,
          const std::vector<std::string>& links)
      : binkd_(binkd), home_(home), address_(std::move(address)), port(FreePort()) {
    for (const char* folder : {"outb", "in", "insecure", "tmp"})
      fs::create_directories(Path(folder));
    // The domain's zone, 2, matches the 2:1/x addresses SetUp hands out. Sessions without a
    // password deliver to `insecure`, while the tests import from `in`, so a link whose passwords
    // did not work would show up as missing packets.
    std::string config =
        "domain fidonet " + Path("outb").string() + " 2\naddress " + address_ +
        "@fidonet\nsysname \"" + address_ +
        "\"\nsysop \"Sysop\"\nlocation \"Loopback\"\n"
        "nodeinfo 115200,TCP,BINKP\nlog " +
        Path("binkd.log").string() + "\nloglevel 4\niport " + std::to_string(port) + "\npid-file " +
        Path("binkd.pid").string() + "\ninbound " + Path("in").string() + "\ninbound-nonsecure " +
        Path("insecure").string() + "\ntemp-inbound " + Path("tmp").string() + "\n";
    for (const std::string& link : links) config += link + "\n";
    WriteText(Path("binkd.cfg"), config);
  }
  // Waits for the daemon to exit after the signal, so that it no longer uses the home directory
  // when that is removed. A node that was not started has no daemon to stop.
  ~FtnNode() {
    if (!daemon_) return;
    daemon_->Signal(SIGTERM);
    daemon_->Wait();
  }
  // Serves until the test ends; false when it never takes a connection.
  bool Start() {
    // With -s binkd only answers calls, so files move just when a test calls Poll and the order of
    // the steps stays fixed.
    daemon_.emplace(std::vector<std::string>{binkd_.string(), "-s", Path("binkd.cfg").string()},
                    home_.path, std::map<int, int>{});
    // binkd needs a moment to bind its port, and until then connecting throws. 500 tries 20 ms
    // apart allow it about ten seconds.
    for (int i = 0; i < 500; ++i) {
      try {
        close(ConnectTo(port));
        return true;
      } catch (const std::exception&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    return false;
  }
  // A node line for a link to this node, with the link's password and
  // the folder whose files go to it.
  std::string LinkTo(const std::string& password, const fs::path& box) const {
    return "node " + address_ + "@fidonet 127.0.0.1:" + std::to_string(port) + " " + password +
           " - " + box.string();
  }
  // Calls `hub` once, sending and taking what waits, as a BBS's event does.
  std::pair<int, std::string> Poll(const FtnNode& hub) const {
    // A second binkd process on the same config as the serving one: it makes one call to the hub's
    // address and exits. The exit status comes first in the pair, the output second.
    return RunProgram({binkd_.string(), "-p", "-P", hub.address_, Path("binkd.cfg").string()},
                      home_);
  }
  fs::path Path(const std::string& name) const { return home_.path / "ftn" / name; }

 private:
  fs::path binkd_;
  const GameDirectory& home_;
  std::string address_;
  std::optional<Process> daemon_;

 public:
  int port;
};

// Puts the program and its data directory in front of the arguments, so {"import", "--from", x}
// runs as "league --data-dir DIR import --from x".
std::pair<int, std::string> League(const GameDirectory& dir, std::vector<std::string> args) {
  args.insert(args.begin(), {SANDREAVERS_BINARY, "league", "--data-dir", dir.path.string()});
  return RunProgram(args, dir);
}

// Writes the whole player file in one go, so a player left out of the list is gone from that BBS.
void Roster(const GameDirectory& dir, const std::vector<PlayerRecord>& players) {
  std::string text;
  for (const PlayerRecord& p : players) text += RecordLine(p);
  dir.Write(kGameData, text);
}

// Three directories and three mailers: the hub at 2:1/1, NORTH at 2:1/2 and SOUTH at 2:1/3. The
// members link to the hub alone, so a packet reaches the other member only through the hub's relay
// step.
struct BinkdLeague : ::testing::Test {
  void SetUp() override {
    binkd = FindBinkd();
    if (binkd.empty()) GTEST_SKIP() << "binkd is not installed (make deps installs it)";
    // LEAGUE.CFG is the league's name followed by what each member's init prints. Both members
    // have to be initialised before the file can be written, since every copy lists both.
    std::string config = std::string(kTestLeague) + "\n";
    for (auto [dir, tag] : {std::pair{&north, "NORTH"}, {&south, "SOUTH"}}) {
      auto [status, line] = League(*dir, {"init", "--league", kTestLeague, "--tag", tag, "--bbs",
                                          std::string("The ") + tag});
      ASSERT_EQ(status, 0) << line;
      config += line;
    }
    // The hub gets the same config but no init of its own: it relays packets without being a
    // member.
    for (const GameDirectory* dir : {&hubDir, &north, &south})
      dir->Write(kLeagueConfigFile, config);
    hub.emplace(binkd, hubDir, "2:1/1", std::vector<std::string>{});
    northNode.emplace(binkd, north, "2:1/2", std::vector<std::string>{});
    southNode.emplace(binkd, south, "2:1/3", std::vector<std::string>{});
    // Each link its own password; the hub keeps a file box a member, named by its tag.
    WriteLinks(*hub, {northNode->LinkTo("north-secret", Box("NORTH")),
                      southNode->LinkTo("south-secret", Box("SOUTH"))});
    WriteLinks(*northNode, {hub->LinkTo("north-secret", northNode->Path("to-hub"))});
    WriteLinks(*southNode, {hub->LinkTo("south-secret", southNode->Path("to-hub"))});
    // The links have to be in the config files by now, as the daemon reads its file when it
    // starts.
    for (FtnNode* node : {&*hub, &*northNode, &*southNode}) ASSERT_TRUE(node->Start());
  }
  void WriteLinks(FtnNode& node, const std::vector<std::string>& links) {
    std::string config = ReadText(node.Path("binkd.cfg"));
    for (const std::string& link : links) config += link + "\n";
    WriteText(node.Path("binkd.cfg"), config);
    for (const std::string& link : links) fs::create_directories(link.substr(link.rfind(' ') + 1));
  }
  fs::path Box(const std::string& tag) const { return hubDir.path / "boxes" / tag; }

  // One round of the league's daily event on every BBS.
  void Round() {
    // Both members export and poll before the relay runs, so that the hub finds two packets in its
    // inbound.
    for (auto [dir, node] : {std::pair{&north, &*northNode}, {&south, &*southNode}}) {
      auto [status, said] = League(*dir, {"export", "--to", node->Path("to-hub").string()});
      ASSERT_EQ(status, 0) << said;
      // The first line export prints is the packet's path. Its bytes are kept before the poll,
      // because the mailer removes a file from the box once it is sent.
      sent[dir] = ReadText(said.substr(0, said.find('\n')));
      ASSERT_EQ(node->Poll(*hub).first, 0);
    }
    fs::create_directories(hubDir.path / "boxes");
    auto [status, said] = League(hubDir, {"relay", "--from", hub->Path("in").string(), "--to",
                                          (hubDir.path / "boxes").string()});
    ASSERT_EQ(status, 0) << said;
    EXPECT_THAT(said, HasSubstr("2 taken, 0 set aside"));
    // A second call fetches what the relay put in the member's box at the hub. That is one packet
    // each, the other member's, since the relay does not return a packet to its sender.
    for (auto [dir, node] : {std::pair{&north, &*northNode}, {&south, &*southNode}}) {
      ASSERT_EQ(node->Poll(*hub).first, 0);
      auto [imported, told] = League(*dir, {"import", "--from", node->Path("in").string()});
      ASSERT_EQ(imported, 0) << told;
      EXPECT_THAT(told, HasSubstr("1 taken, 0 set aside"));
    }
  }
  std::vector<std::string> Gold(const GameDirectory& dir) {
    return Shown(ReadLeagueView(dir.path)->lists.gold);
  }

  fs::path binkd;
  std::map<const GameDirectory*, std::string> sent;  // each member's last packet
  // The directories are declared before the nodes and so are destroyed after them, when the
  // daemons have stopped.
  GameDirectory hubDir, north, south;
  std::optional<FtnNode> hub, northNode, southNode;
};

TEST_F(BinkdLeague, BothBbssSeeOneTopTenAndBadPacketsChangeNothing) {
  Roster(north, {Warrior("Conan", 12, 300)});
  Roster(south, {Warrior("Red Sonja", 20, 900)});
  Round();
  for (const GameDirectory* dir : {&north, &south}) {
    EXPECT_THAT(Gold(*dir), testing::ElementsAre("Red Sonja@SOUTH=900", "Conan@NORTH=300"));
    EXPECT_THAT(dir->Read(kLeagueBulletinFile),
                AllOf(HasSubstr("Conan@NORTH"), HasSubstr("Red Sonja@SOUTH")));
  }
  // A taken packet is removed, and with nothing set aside there is no `bad` folder either.
  EXPECT_TRUE(fs::is_empty(southNode->Path("in")));

  // Conan dies; the next round carries NORTH's new standings everywhere.
  Roster(north, {Warrior("Conan", 0, 0, 0)});
  Round();
  EXPECT_THAT(Gold(south), testing::ElementsAre("Red Sonja@SOUTH=900", "Conan@NORTH=0"));

  // What a hostile peer could slip into SOUTH's file box at the hub.
  GameDirectory impostor, stranger;
  // Both outsiders hold the real LEAGUE.CFG but keys of their own. The impostor's tag is listed
  // there with NORTH's real key, so its signature fails; WEST is not listed at all. Their 30000
  // gold would top the list if either packet were taken.
  for (auto [dir, tag] : {std::pair{&impostor, "NORTH"}, {&stranger, "WEST"}}) {
    ASSERT_EQ(League(*dir, {"init", "--league", kTestLeague, "--tag", tag}).first, 0);
    dir->Write(kLeagueConfigFile, north.Read(kLeagueConfigFile));
    Roster(*dir, {Warrior("Usurper", 999, 30000)});
  }
  ASSERT_EQ(League(impostor, {"export", "--to", Box("SOUTH").string()}).first, 0);
  // The last poll emptied this box, so the forged export is the one file in it. Fixed names let
  // the reasons in the import's output be matched to their packets.
  for (const auto& entry : fs::directory_iterator(Box("SOUTH")))
    fs::rename(entry.path(), Box("SOUTH") / "forged.league");
  ASSERT_EQ(League(stranger, {"export", "--to", Box("SOUTH").string()}).first, 0);
  for (const auto& entry : fs::directory_iterator(Box("SOUTH")))
    if (entry.path().filename() != "forged.league")
      fs::rename(entry.path(), Box("SOUTH") / "unknown.league");
  // These are the bytes of NORTH's second-round packet, which SOUTH has already taken.
  WriteText(Box("SOUTH") / "replayed.league", sent[&north]);
  WriteText(Box("SOUTH") / "truncated.league", sent[&north].substr(0, sent[&north].size() - 40));

  const std::string held = south.Read(kLeagueStandingsFile);
  ASSERT_EQ(southNode->Poll(*hub).first, 0);
  auto [status, told] = League(south, {"import", "--from", southNode->Path("in").string()});
  // Setting packets aside is not a failure of the import, so a daily event goes on normally.
  EXPECT_EQ(status, 0);
  EXPECT_THAT(told,
              AllOf(HasSubstr("0 taken, 4 set aside"), HasSubstr("forged.league: bad signature"),
                    HasSubstr("replayed.league: replayed or late"),
                    HasSubstr("truncated.league: cut short"),
                    HasSubstr("unknown.league: from a member not in LEAGUE.CFG")));
  // The standings file must stay the same byte for byte, not merely show the same top ten.
  EXPECT_EQ(south.Read(kLeagueStandingsFile), held);
  EXPECT_THAT(Gold(south), Not(Contains(HasSubstr("Usurper"))));
  EXPECT_EQ(std::distance(fs::directory_iterator(southNode->Path("in") / "bad"),
                          fs::directory_iterator()),
            4);
}

}  // namespace
