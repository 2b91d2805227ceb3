// Eight nodes of one BBS play at once in one game directory: eight real
// processes, each with its caller on a socket, playing scripted calls
// (fights, purchases, the doctor, poker, the top ten, quitting), some of
// them killed with SIGKILL at random moments. A model of what each node
// saved is checked against the files after every round, and a watcher reads
// the files all the while.
//
// SANDREAVERS_SOAK_SECONDS sets how long it plays (a few seconds by
// default); SANDREAVERS_SOAK_SEED replays a run.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "game/gear.h"
#include "game/opponent_class_table.h"
#include "store/atomic_file.h"
#include "store/game_data.h"
#include "support/game_directory.h"
#include "support/real_call.h"
#include "term/cell_screen.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr int kNodes = 8;
// Far beyond what any screen needs; only a broken door meets it.
constexpr auto kGuard = 30s;
// How long the line stays quiet before the caller presses a key again.
constexpr auto kQuiet = 150ms;

// What the status window shows, and so what a save writes.
struct Values {
  int16_t maxHealth = 0, health = 0, armour = 0, weapon = 0, opponentClass = 0, gold = 0,
          totalKills = 0;
  bool operator==(const Values&) const = default;
};

Values Of(const PlayerRecord& r) {
  return {r.maxHealth, r.health, r.armour, r.weapon, r.opponentClass, r.gold, r.totalKills};
}

std::string Describe(const Values& v) {
  char text[160];
  std::snprintf(text, sizeof text, "max %d health %d armour %d weapon %d class %d gold %d kills %d",
                v.maxHealth, v.health, v.armour, v.weapon, v.opponentClass, v.gold, v.totalKills);
  return text;
}

const Values kNewPlayer{20, 20, 0, 0, 0, 100, 0};

std::string NodeName(int node) {
  return "Node" + std::to_string(node) + " Rider";
}

// How the node's player was first stored: by older versions, by hand.
std::string StoredSpelling(int node) {
  std::string name = NodeName(node);
  if (node % 3 == 0)
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (node % 3 == 1) name += " ";
  return name;
}

// Players who are not on a node this time: their lines must never change.
const std::vector<std::string> kBystanders = {
    "\"Old Timer\",0,0,99999,20,20,0,0,0",
    "\"Rider, Dusty\",1,1,500,20,24,0,5,1",
    "this line was never a record",
    "\"Sam\",0,0,5,20,20,0,0,0",
};

// The index of a name in a status-window table (armour, weapon, class).
template <class Table>
std::optional<int16_t> StatusIndex(const Table& table, const std::string& shown) {
  for (int16_t i = 0; i <= 3; ++i)
    if (table[i].statusName == shown) return i;
  return std::nullopt;
}

std::optional<int16_t> Number(const std::string& text) {
  if (text.empty() || text.find_first_not_of("-0123456789") != std::string::npos)
    return std::nullopt;
  return static_cast<int16_t>(std::stoi(text));
}

std::string Trimmed(std::string text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// When a node is killed: at a moment of the call, or a few milliseconds
// after the caller has asked for its n-th save (the quit's included).
struct KillPlan {
  std::optional<SteadyClock::time_point> at;
  int afterSave = 0;  // 0: not after a save
  std::chrono::milliseconds delay{0};
};

// One caller on one node's socket. Everything the door sends goes onto a
// cell screen, as the caller's terminal would show it.
class Caller {
 public:
  Caller(int fd, pid_t door, const KillPlan& kill = {})
      : fd_(fd), door_(door), plan_(kill), killAt_(kill.at) {}

  // The caller has just pressed a key that saves.
  void SaveAsked() {
    if (++saves_ == plan_.afterSave) killAt_ = SteadyClock::now() + plan_.delay;
  }

  // Reads until one of `texts` has arrived since the last Mark (its index),
  // pressing `nudge` whenever the line has been quiet a while; -1 when the
  // call ended (the door closed the line, or the node was killed).
  int Until(std::initializer_list<std::string_view> texts, std::string_view nudge = {}) {
    const auto deadline = SteadyClock::now() + kGuard;
    while (SteadyClock::now() < deadline) {
      for (size_t i = 0; i < texts.size(); ++i)
        if (auto at = seen_.find(texts.begin()[i], mark_); at != std::string::npos) {
          found_ = at;
          return static_cast<int>(i);
        }
      switch (Read(kQuiet)) {
        case Got::kBytes:
          break;
        case Got::kQuiet:
          if (!nudge.empty()) Send(nudge);
          break;
        case Got::kEnd:
          return -1;
      }
    }
    const size_t tail = std::min<size_t>(seen_.size() - mark_, 400);
    failure = "no screen with " + std::string(*texts.begin()) +
              " in time; since the mark: " + seen_.substr(seen_.size() - tail);
    return -1;
  }
  // Searching starts at the last text found (or, with `fresh`, at the end
  // of what has arrived).
  void Mark(bool fresh = true) { mark_ = fresh ? seen_.size() : found_; }
  // A door that has ended on its own may be gone before the end of its
  // line is read: the key is then lost, and the reads find the end.
  void Send(std::string_view keys) {
    while (!ended_ && !keys.empty()) {
      ssize_t n = send(fd_, keys.data(), keys.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      keys.remove_prefix(static_cast<size_t>(n));
    }
  }

  // To the main menu: the start-up screens answered, the status read.
  std::optional<Values> ToMainMenu() {
    std::string answer = " ";
    for (;;) {
      int got = Until({"uit to BBS", "(Y/N)"}, " ");
      if (got < 0) return std::nullopt;
      if (got == 0) return Status();
      Mark();
      Send(StartUpAnswer(std::string_view(seen_).substr(found_ > 200 ? found_ - 200 : 0)));
    }
  }

  // After the main menu's key line: the status window below it, once all
  // of it has arrived (the door sends nothing more until a key; a key the
  // menu did not know redraws it, so a torn picture is read again).
  std::optional<Values> Status() {
    Mark(false);
    if (Until({"Total Kills:"}) < 0) return std::nullopt;
    for (int tries = 0; tries < 40; ++tries) {
      while (Read(50ms) == Got::kBytes) {
      }
      if (auto values = ReadStatus()) {
        Mark();
        return values;
      }
    }
    failure = "unreadable status window:";
    for (int row = 11; row <= 18; ++row) failure += " |" + screen_.RowText(row);
    return std::nullopt;
  }

  bool Killed() const { return killed_; }
  std::string failure;

 private:
  enum class Got { kBytes, kQuiet, kEnd };

  std::optional<Values> ReadStatus() const {
    auto row = [this](int r) { return Trimmed(screen_.Text(r, 40, 18)); };
    auto armour = StatusIndex(kArmours, row(14));
    auto weapon = StatusIndex(kWeapons, row(15));
    auto opponents = StatusIndex(kOpponentClasses, row(16));
    auto max = Number(row(12)), health = Number(row(13)), gold = Number(row(17)),
         kills = Number(row(18));
    if (!armour || !weapon || !opponents || !max || !health || !gold || !kills) return std::nullopt;
    return Values{*max, *health, *armour, *weapon, *opponents, *gold, *kills};
  }

  Got Read(std::chrono::milliseconds quiet) {
    if (ended_) return Got::kEnd;
    auto limit = quiet;
    if (killAt_) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(*killAt_ - SteadyClock::now());
      if (left <= 0ms) {
        kill(door_, SIGKILL);
        killed_ = ended_ = true;
        return Got::kEnd;
      }
      limit = std::min(limit, left);
    }
    pollfd state{fd_, POLLIN, 0};
    if (poll(&state, 1, static_cast<int>(limit.count())) <= 0) return Got::kQuiet;
    char buffer[8192];
    ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) {
      ended_ = true;
      return Got::kEnd;
    }
    seen_.append(buffer, static_cast<size_t>(n));
    screen_.Write(std::string_view(buffer, static_cast<size_t>(n)));
    return Got::kBytes;
  }

  int fd_;
  pid_t door_;
  KillPlan plan_;
  std::optional<SteadyClock::time_point> killAt_;
  int saves_ = 0;
  std::string seen_;
  CellScreen screen_;
  size_t mark_ = 0, found_ = 0;
  bool ended_ = false, killed_ = false;
};

// What the model knows of one node's player: the last save the caller saw
// reported, and a save under way that it has not seen reported yet.
struct Model {
  Values reported;
  std::optional<Values> unreported;
  bool killed = false;
};

enum class Activity { kFight, kDoctor, kPoker, kArmour, kWeapon, kTopTen };
// What a call picks from; the top ten (a save) often, so that saves meet.
constexpr Activity kActivities[] = {Activity::kTopTen, Activity::kTopTen, Activity::kTopTen,
                                    Activity::kFight,  Activity::kDoctor, Activity::kPoker,
                                    Activity::kArmour, Activity::kWeapon};

// Plays one activity from the main menu back to it; false when the call
// ended on the way (a death, a kill, a fault).
bool PlayActivity(Caller& caller, Activity activity, Values& shown, Model& model) {
  caller.Mark();
  switch (activity) {
    case Activity::kFight: {
      model.unreported = kNewPlayer;  // a death saves a new warrior
      caller.Send("f");
      int got = caller.Until({"uit to BBS", "I HAVE DEFEATED YOU!"}, "\r");
      if (got == 1) {
        caller.Mark(false);
        if (caller.Until({"press any key"}) < 0) return false;
        model.reported = kNewPlayer;
        model.unreported.reset();
        caller.Send(" ");
        caller.Until({"never shown"});  // to the end of the call
        return false;
      }
      model.unreported.reset();
      if (got < 0) return false;
      break;
    }
    case Activity::kDoctor:
      caller.Send("d");
      if (caller.Until({"Buy how many"}) < 0) return false;
      caller.Send("3\r");
      if (caller.Until({"uit to BBS"}, "\r") < 0) return false;
      break;
    case Activity::kPoker: {
      caller.Send("s");
      if (caller.Until({"nstructions"}) < 0) return false;
      caller.Mark();
      caller.Send("p");
      if (caller.Until({"Gold: "}) < 0) return false;
      caller.Mark();
      caller.Send(" ");
      int got = caller.Until({"Wager how much", "enough gold"});
      if (got < 0) return false;
      if (got == 0) {
        caller.Mark();
        caller.Send("1\r");
        caller.Send("hd");
        if (caller.Until({"press any key"}) < 0) return false;
        caller.Mark();
        caller.Send(" ");
        if (caller.Until({"Gold: "}) < 0) return false;
        caller.Send("q");
      } else {
        caller.Send(" ");
      }
      if (caller.Until({"uit to BBS"}) < 0) return false;
      break;
    }
    case Activity::kArmour:
    case Activity::kWeapon: {
      const bool armour = activity == Activity::kArmour;
      caller.Send("o");
      if (caller.Until({"igh scores"}) < 0) return false;
      caller.Send(armour ? "a" : "w");
      if (caller.Until({armour ? "eather costs" : "hort sword costs"}) < 0) return false;
      caller.Mark();
      caller.Send(armour ? "l" : "s");
      if (caller.Until({"press any key"}) < 0) return false;
      caller.Send(" ");
      if (caller.Until({"uit to BBS"}) < 0) return false;
      break;
    }
    case Activity::kTopTen:
      caller.Send("o");
      if (caller.Until({"igh scores"}) < 0) return false;
      caller.Mark();
      model.unreported = shown;
      caller.Send("h");
      caller.SaveAsked();
      if (caller.Until({"press any key"}) < 0) return false;
      model.reported = shown;
      model.unreported.reset();
      caller.Send(" ");
      if (caller.Until({"uit to BBS"}) < 0) return false;
      break;
  }
  auto status = caller.Status();
  if (!status) return false;
  shown = *status;
  return true;
}

// One call: to the menu, a few activities, and out with Q.
void PlayCall(Caller& caller, Model& model, std::mt19937& random) {
  auto status = caller.ToMainMenu();
  if (!status) return;
  Values shown = *status;
  const int activities = 2 + static_cast<int>(random() % 5);
  for (int i = 0; i < activities; ++i)
    if (!PlayActivity(caller, kActivities[random() % std::size(kActivities)], shown, model)) return;
  caller.Mark();
  model.unreported = shown;
  caller.Send("q");
  caller.SaveAsked();
  if (caller.Until({"return to"}) < 0) return;
  model.reported = shown;
  model.unreported.reset();
  caller.Send("x");
  caller.Until({"never shown"});
}

std::string InitialGameData() {
  std::vector<std::string> lines = {kBystanders[0], kBystanders[1]};
  for (int node = 0; node < kNodes; ++node) {
    lines.push_back("\"" + StoredSpelling(node) + "\",0,0,3000,20,20," +
                    std::to_string(node % 2 ? 9 : 0) + ",0,0");
    if (node == 3) lines.push_back(kBystanders[2]);
  }
  lines.push_back(kBystanders[3]);
  const char* ends[] = {"\r\n", "\r", "\n"};  // files carried over from other systems
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) text += lines[i] + ends[i % 3];
  return text;
}

std::string InitialUserList() {
  std::string text = "\"Old Timer\"\r\"Rider, Dusty\"\r\"Sam\"\r";
  for (int node = 0; node < kNodes; ++node) text += "\"" + StoredSpelling(node) + "\"\r";
  return text;
}

// Whether a bulletin is whole: its heading and ten place lines.
bool WholeBulletin(const std::string& text) {
  size_t lines = 0;
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
    ++lines;
  return text.starts_with("                                  SANDREAVERS\r\n") &&
         text.ends_with("\r\n") && lines == 18;
}

// Checks GAME.DAT as a reader finds it at any moment: every line kept, every
// node's player there exactly once. Returns what is wrong, or nothing.
std::string CheckGameData(const GameData& data) {
  if (data.Lines().size() != kBystanders.size() + kNodes)
    return "GAME.DAT has " + std::to_string(data.Lines().size()) + " lines";
  for (const std::string& bystander : kBystanders) {
    bool kept = false;
    for (const auto& line : data.Lines()) kept = kept || line.text == bystander;
    if (!kept) return "lost or changed: " + bystander;
  }
  for (int node = 0; node < kNodes; ++node) {
    int found = 0;
    for (const auto& line : data.Lines())
      if (line.record && SameName(line.record->name, NodeName(node))) {
        ++found;
        if (line.record->name != StoredSpelling(node))
          return "stored spelling lost: \"" + std::string(line.record->name) + "\"";
      }
    if (found != 1) return NodeName(node) + " stored " + std::to_string(found) + " times";
  }
  return {};
}

// Reads the files while the nodes play: a reader never meets a torn file.
class Watcher {
 public:
  explicit Watcher(fs::path dir) : dir_(std::move(dir)), thread_([this] { Run(); }) {}
  ~Watcher() {
    stop_ = true;
    thread_.join();
  }
  std::string Failure() {
    std::lock_guard lock(mutex_);
    return failure_;
  }
  std::atomic<long> reads{0};

 private:
  void Run() {
    while (!stop_) {
      std::string wrong = CheckGameData(GameData(ReadFileIfAny(dir_ / "GAME.DAT").value_or("")));
      auto bulletin = ReadFileIfAny(dir_ / "SCORE.BLT");
      if (wrong.empty() && bulletin && !WholeBulletin(*bulletin))
        wrong = "a torn SCORE.BLT:\n" + *bulletin;
      if (!wrong.empty()) {
        std::lock_guard lock(mutex_);
        if (failure_.empty()) failure_ = wrong;
      }
      ++reads;
      std::this_thread::sleep_for(5ms);
    }
  }
  fs::path dir_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string failure_;
  std::thread thread_;
};

// A node's caller line and its door, started with the node's DOOR32.SYS.
// The caller's script waits for texts as the game writes them, so the door
// sends its screens exactly (not only what changes the caller's screen).
struct Node {
  Node(const fs::path& game, const fs::path& nodeDir, int node) {
    fs::create_directories(nodeDir);
    std::ofstream(nodeDir / "DOOR32.SYS", std::ios::binary)
        << "2\r\n3\r\n38400\r\nSoak BBS\r\n"
        << node + 1 << "\r\nReal Name\r\n"
        << NodeName(node) << "\r\n100\r\n60\r\n1\r\n"
        << node + 1 << "\r\n";
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
      throw std::runtime_error("no socket pair");
    caller = pair[0];
    // The callers follow the calls by the texts each screen writes, also
    // where it writes one again over itself: every byte as written.
    door.emplace(
        std::vector<std::string>{SANDREAVERS_BINARY, "-D", (nodeDir / "DOOR32.SYS").string(),
                                 "--data-dir", game.string(), "--no-telnet", "--exact-output"},
        nodeDir, std::map<int, int>{{3, pair[1]}});
    close(pair[1]);
  }
  ~Node() { close(caller); }
  int caller;
  std::optional<Process> door;
};

long FromEnvironment(const char* name, long fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtol(text, nullptr, 10) : fallback;
}

TEST(MultiNodeSoak, EightNodesLoseNoSaveWhateverIsKilled) {
  const auto playFor = std::chrono::seconds(FromEnvironment("SANDREAVERS_SOAK_SECONDS", 6));
  const auto seed =
      static_cast<unsigned>(FromEnvironment("SANDREAVERS_SOAK_SEED", std::random_device()()));
  SCOPED_TRACE("SANDREAVERS_SOAK_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);

  GameDirectory game;
  game.Write("DELAY.DAT", "10\r\n");  // a quick strike bar
  game.Write("GAME.DAT", InitialGameData());
  game.Write("USER.LST", InitialUserList());
  const fs::path nodes = game.path / "nodes";
  const std::vector<std::string> ownFiles = {"DELAY.DAT",   "GAME.DAT",       "GAME.LCK",
                                             "REAVERS.TXT", "SCORE.BLT",      "USER.LST",
                                             "nodes",       "sandreavers.log"};

  std::vector<Model> models(kNodes);
  for (auto& model : models) model.reported = {20, 20, 0, 0, 0, 3000, 0};

  int rounds = 0, calls = 0, kills = 0, killsMidSave = 0;
  long recordsChecked = 0;
  Watcher watcher(game.path);
  const auto end = SteadyClock::now() + playFor;
  while (rounds < 2 || SteadyClock::now() < end) {
    ++rounds;
    SCOPED_TRACE("round " + std::to_string(rounds));
    // Every door is started from this thread before any caller's thread
    // runs, so no fork happens beside another thread.
    std::vector<std::unique_ptr<Node>> started;
    std::vector<KillPlan> kill(kNodes);
    for (int node = 0; node < kNodes; ++node) {
      started.push_back(std::make_unique<Node>(game.path, nodes / std::to_string(node), node));
      switch (random() % 8) {
        case 0:
          kill[node].at = SteadyClock::now() + std::chrono::milliseconds(100 + random() % 4000);
          break;
        case 1:
        case 2:
          kill[node].afterSave = 1 + static_cast<int>(random() % 2);
          kill[node].delay = std::chrono::milliseconds(random() % 30);
          break;
      }
    }
    std::vector<std::string> failures(kNodes);
    std::vector<std::thread> callers;
    for (int node = 0; node < kNodes; ++node) {
      models[node].killed = false;
      callers.emplace_back([&, node, callSeed = random()] {
        std::mt19937 own(callSeed);
        Caller caller(started[node]->caller, started[node]->door->pid, kill[node]);
        PlayCall(caller, models[node], own);
        models[node].killed = caller.Killed();
        failures[node] = caller.failure;
      });
    }
    for (auto& thread : callers) thread.join();
    calls += kNodes;

    for (int node = 0; node < kNodes; ++node) {
      SCOPED_TRACE(NodeName(node));
      const Model& model = models[node];
      const int status = started[node]->door->Wait();
      if (model.killed) {
        ++kills;
        EXPECT_EQ(status, 128 + SIGKILL);
      } else {
        EXPECT_EQ(failures[node], "");
        EXPECT_EQ(status, 0);
      }
    }
    started.clear();

    const GameData data(game.Read("GAME.DAT"));
    ASSERT_EQ(CheckGameData(data), "");
    for (int node = 0; node < kNodes; ++node) {
      SCOPED_TRACE(NodeName(node));
      Model& model = models[node];
      const StoredRecord* stored = data.Find(NodeName(node));
      ASSERT_NE(stored, nullptr);
      const Values saved = Of(stored->Record());
      ++recordsChecked;
      if (model.killed && model.unreported) ++killsMidSave;
      if (model.killed && model.unreported && saved == *model.unreported) {
        model.reported = saved;  // saved just before the kill, not yet reported
      } else {
        EXPECT_EQ(Describe(saved), Describe(model.reported))
            << (model.killed ? "killed with its last reported save lost" : "the last save lost");
      }
      model.reported = saved;
      model.unreported.reset();
    }
    // The bulletin exists once any node has saved.
    if (auto bulletin = ReadFileIfAny(game.path / "SCORE.BLT")) {
      ASSERT_TRUE(WholeBulletin(*bulletin)) << *bulletin;
    }
    // A temporary file may stand only where a node was killed mid-save;
    // the next login clears it.
    const bool someKilled =
        std::any_of(models.begin(), models.end(), [](const Model& m) { return m.killed; });
    for (const auto& entry : fs::directory_iterator(game.path)) {
      const std::string name = entry.path().filename().string();
      if (std::find(ownFiles.begin(), ownFiles.end(), name) != ownFiles.end()) continue;
      EXPECT_TRUE(someKilled && name.starts_with(".") &&
                  name.find(".sandreavers-") != std::string::npos)
          << "left over: " << name;
    }
    ASSERT_EQ(watcher.Failure(), "");
  }

  // One more login clears what the last killed saves left.
  {
    Node last(game.path, nodes / "0", 0);
    Caller caller(last.caller, last.door->pid);
    ASSERT_TRUE(caller.ToMainMenu());
    caller.Send("q");
    caller.Until({"return to"});
    caller.Send("x");
    caller.Until({"never shown"});
    EXPECT_EQ(last.door->Wait(), 0);
  }
  for (const auto& entry : fs::directory_iterator(game.path)) {
    const std::string name = entry.path().filename().string();
    EXPECT_NE(std::find(ownFiles.begin(), ownFiles.end(), name), ownFiles.end())
        << "left over: " << name;
  }
  recordsChecked += watcher.reads * kNodes;
  std::printf(
      "soak: %d rounds, %d calls, %d killed (%d while a save could be under way), %ld records "
      "checked, %ld "
      "file reads\n",
      rounds, calls, kills, killsMidSave, recordsChecked, watcher.reads.load());
  RecordProperty("calls", calls);
  RecordProperty("kills", kills);
  RecordProperty("records_checked", static_cast<int>(recordsChecked));
}

}  // namespace
