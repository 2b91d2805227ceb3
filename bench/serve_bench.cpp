// The game server under load, each figure beside the door started directly
// on a socket as a BBS starts it: how many calls a second it takes, what an
// idle node holds in memory, how soon a caller sees the first screen (also
// when the node has to ask the caller's terminal for its encoding), and how
// many callers at once, each pressing a key a second and saving now and
// then, it serves before a keypress's answer takes longer than 50 ms at the
// 99th percentile.
//
//   SERVE_STEP_SECONDS=10 SERVE_MOST_NODES=255 build-bench/serve_bench
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_row.h"
#include "support/game_server.h"
#include "support/slow_openings.h"

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

namespace {

// The most nodes the server runs.
constexpr int kServerNodes = 255;
constexpr std::string_view kFirstScreen = "(Y/N)";
constexpr std::string_view kCp437Terminal = "ansi-bbs/38400";
constexpr std::string_view kUnknownTerminal = "unknown/38400";
constexpr std::string_view kCursorQuery = "\x1b[6n";
constexpr auto kPatience = 30s;  // far beyond any working call's wait

int EnvNumber(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text ? std::atoi(text) : fallback;
}

double Millis(Steady::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The text of a small file of /proc, empty when its process has just gone.
std::string ProcText(const std::filesystem::path& path) {
  std::string text;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<size_t>(n));
  close(fd);
  return text;
}

// A process's resident memory and its proportional share of it, in MB.
struct Memory {
  double rssMb = 0, pssMb = 0;
};

Memory MemoryOf(pid_t pid) {
  Memory memory;
  std::istringstream rollup(ProcText("/proc/" + std::to_string(pid) + "/smaps_rollup"));
  for (std::string line; std::getline(rollup, line);) {
    double* into = line.starts_with("Rss:")   ? &memory.rssMb
                   : line.starts_with("Pss:") ? &memory.pssMb
                                              : nullptr;
    if (into) *into = std::stod(line.substr(line.find(':') + 1)) / 1024;
  }
  return memory;
}

// A measurement that could not be made: the bench stops with status 1.
struct BenchFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Where the bench's calls go: to the server, or to doors it starts itself.
class Calls {
 public:
  virtual ~Calls() = default;
  // A new call; the caller's end of its line.
  virtual int Open() = 0;
  // Waits until the calls hung up have ended.
  virtual void Settle() = 0;
  // The door of the one call under way.
  virtual pid_t OnlyDoor() = 0;
};

// RLogin calls to the server, from a terminal of the given type.
class ServedCalls : public Calls {
 public:
  explicit ServedCalls(const GameServer& server, std::string_view terminal = kCp437Terminal)
      : server_(server), terminal_(terminal) {}
  int Open() override {
    return RloginCall(server_.rloginPort, "Caller " + std::to_string(++opened_), terminal_);
  }
  // A node whose caller has hung up ends after the door's pause.
  void Settle() override {
    for (auto deadline = Steady::now() + kPatience;
         !server_.NodePids().empty() && Steady::now() < deadline;)
      std::this_thread::sleep_for(20ms);
  }
  pid_t OnlyDoor() override {
    std::vector<int> nodes = server_.NodePids();
    if (nodes.size() != 1) throw BenchFailure("not one node but " + std::to_string(nodes.size()));
    return nodes[0];
  }

 private:
  const GameServer& server_;
  std::string terminal_;
  int opened_ = 0;
};

// The door started by the bench on its end of a socket pair, with a
// DOOR32.SYS, as a BBS starts it: each call a node and a warrior of its own,
// as a BBS's nodes are.
class DirectCalls : public Calls {
 public:
  explicit DirectCalls(const GameDirectory& dir) : dir_(dir) {}
  int Open() override {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
      throw BenchFailure("no socket pair");
    node_ = node_ % kServerNodes + 1;
    doors_.push_back(DoorBinary({"-D", NodeDropFile(node_)}, dir_, {{3, pair[1]}}));
    close(pair[1]);
    return pair[0];
  }
  void Settle() override {
    for (Process& door : doors_) door.Wait();
    doors_.clear();
  }
  pid_t OnlyDoor() override { return doors_.back().pid; }

 private:
  // calls/N/DOOR32.SYS: the socket on descriptor 3, node N, warrior "Blade N".
  std::string NodeDropFile(int node) const {
    const std::string n = std::to_string(node);
    const std::filesystem::path folder = dir_.path / "calls" / n;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "DOOR32.SYS", std::ios::binary)
        << "2\r\n3\r\n38400\r\nTest BBS\r\n"
        << n << "\r\nJohn Smith " << n << "\r\nBlade " << n << "\r\n100\r\n42\r\n1\r\n"
        << n << "\r\n";
    return (folder / "DOOR32.SYS").string();
  }

  const GameDirectory& dir_;
  int node_ = 0;
  std::vector<Process> doors_;
};

// Reads what comes until the line has been quiet for `quiet`.
void AwaitQuiet(int fd, std::chrono::milliseconds quiet) {
  char buffer[8192];
  pollfd state{fd, POLLIN, 0};
  while (poll(&state, 1, static_cast<int>(quiet.count())) > 0 &&
         read(fd, buffer, sizeof buffer) > 0) {
  }
}

// Waits until every one of `fds` has shown `text`.
void AwaitAllShow(const std::vector<int>& fds, std::string_view text) {
  std::vector<std::string> seen(fds.size());
  std::vector<pollfd> waiting;
  for (int fd : fds) waiting.push_back({fd, POLLIN, 0});
  auto deadline = Steady::now() + kPatience;
  for (size_t left = fds.size(); left > 0;) {
    if (Steady::now() > deadline || poll(waiting.data(), waiting.size(), 1000) < 0)
      throw BenchFailure(std::to_string(left) + " callers never saw " + std::string(text));
    for (size_t i = 0; i < waiting.size(); ++i) {
      if (!waiting[i].revents) continue;
      char buffer[8192];
      ssize_t n = read(waiting[i].fd, buffer, sizeof buffer);
      if (n <= 0) throw BenchFailure("a call ended before " + std::string(text) + ": " + seen[i]);
      seen[i].append(buffer, static_cast<size_t>(n));
      if (seen[i].find(text) != std::string::npos) {
        waiting[i].fd = -1;
        --left;
      }
    }
  }
}

// Calls a second: `count` callers at once, from the first connection to the
// last first screen; the best of three bursts.
double CallRate(Calls& calls, int count) {
  double best = 0;
  for (int burst = 0; burst < 3; ++burst) {
    auto start = Steady::now();
    std::vector<int> fds;
    for (int i = 0; i < count; ++i) fds.push_back(calls.Open());
    AwaitAllShow(fds, kFirstScreen);
    best = std::max(best, count / std::chrono::duration<double>(Steady::now() - start).count());
    for (int fd : fds) close(fd);
    calls.Settle();
  }
  return best;
}

// Milliseconds from the connection to the first screen, one call at a time.
// With `answerQuery` the node asks for the encoding, and the caller answers
// as a CP437 terminal would.
std::vector<double> FirstScreens(Calls& calls, int count, bool answerQuery) {
  std::vector<double> times;
  for (int i = 0; i < count; ++i) {
    auto start = Steady::now();
    int fd = calls.Open();
    std::string seen;
    if (answerQuery) {
      if (!ReadUntil(fd, seen, std::string(kCursorQuery)))
        throw BenchFailure("the node never asked for the encoding: " + seen);
      WriteAll(fd, "\x1b[1;3R");
    }
    if (!ReadUntil(fd, seen, std::string(kFirstScreen)))
      throw BenchFailure("no first screen: " + seen);
    times.push_back(Millis(Steady::now() - start));
    close(fd);
  }
  calls.Settle();
  return times;
}

// The memory of one door idle at the main menu.
Memory IdleMemory(Calls& calls) {
  int fd = calls.Open();
  std::string seen;
  if (!PlayToMainMenu(fd, seen)) throw BenchFailure("never at the main menu: " + seen);
  AwaitQuiet(fd, 1000ms);
  Memory memory = MemoryOf(calls.OnlyDoor());
  close(fd);
  calls.Settle();
  return memory;
}

// A key and the text that shows its answer has come whole.
struct Move {
  std::string_view key;
  std::string_view shows;
  bool saves = false;
};
// The way to the main menu, its screen drawn whole.
constexpr Move kStartUp[] = {
    {"", "(Y/N)"}, {"y", "instructions (Y/N)"}, {"n", "Welcome"}, {" ", "Total Kills:"}};
// What a caller plays, a key a second, again and again: into the other menu
// and back three times and into it once more (each key a new screen), then
// the high scores, which save the player, and back to the main menu.
constexpr Move kRound[] = {
    {"o", "uit to main"}, {"q", "uit to BBS"},          {"o", "uit to main"},
    {"q", "uit to BBS"},  {"o", "uit to main"},         {"q", "uit to BBS"},
    {"o", "uit to main"}, {"h", "press any key", true}, {" ", "Total Kills:"},
};

// How long the answers to the keys took, in ms: all of them, and those of
// the keys that save.
struct KeyTimes {
  void Add(const Move& move, double ms) {
    all.push_back(ms);
    if (move.saves) saving.push_back(ms);
  }
  std::vector<double> all, saving;
};

struct ScriptedCaller {
  int fd = -1;
  size_t move = 0;  // into kStartUp, then on into kRound
  bool awaiting = false;
  Steady::time_point sentAt, nextAt;
  std::string tail;  // the end of what came since the key

  bool Playing() const { return move >= std::size(kStartUp); }
  const Move& Current() const {
    return Playing() ? kRound[(move - std::size(kStartUp)) % std::size(kRound)] : kStartUp[move];
  }
};

// The load: callers that each play their moves, a key a second once at the
// main menu, with the answers' times kept for the keys sent in the window.
class Load {
 public:
  explicit Load(Calls& calls) : calls_(calls) {}
  ~Load() {
    for (ScriptedCaller& caller : callers_) close(caller.fd);
  }
  void Call(int count) {
    for (int i = 0; i < count; ++i) {
      ScriptedCaller caller;
      caller.fd = calls_.Open();
      caller.nextAt = Steady::now();
      callers_.push_back(std::move(caller));
    }
  }
  size_t Size() const { return callers_.size(); }
  bool AllPlaying() const {
    return std::all_of(callers_.begin(), callers_.end(),
                       [](const ScriptedCaller& c) { return c.Playing(); });
  }
  // Plays until `until`, keeping the answer times of the keys sent from
  // `keepFrom`.
  void Run(Steady::time_point until, Steady::time_point keepFrom, KeyTimes& times) {
    while (Steady::now() < until) {
      auto now = Steady::now();
      auto next = until;
      for (ScriptedCaller& caller : callers_) {
        if (caller.awaiting) continue;
        if (caller.nextAt <= now) {
          Send(caller, now);
        } else {
          next = std::min(next, caller.nextAt);
        }
      }
      std::vector<pollfd> fds;
      for (const ScriptedCaller& caller : callers_) fds.push_back({caller.fd, POLLIN, 0});
      int wait = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(next - now).count());
      if (poll(fds.data(), fds.size(), std::max(wait, 0)) < 0) throw BenchFailure("poll failed");
      for (size_t i = 0; i < fds.size(); ++i)
        if (fds[i].revents) Receive(callers_[i], keepFrom, times);
    }
  }

 private:
  void Send(ScriptedCaller& caller, Steady::time_point now) {
    caller.tail.clear();
    caller.sentAt = now;
    caller.awaiting = true;
    if (!caller.Current().key.empty()) WriteAll(caller.fd, std::string(caller.Current().key));
  }
  void Receive(ScriptedCaller& caller, Steady::time_point keepFrom, KeyTimes& times) {
    char buffer[16384];
    ssize_t n = read(caller.fd, buffer, sizeof buffer);
    if (n <= 0) throw BenchFailure("a node hung up on its caller");
    if (!caller.awaiting) return;
    caller.tail.append(buffer, static_cast<size_t>(n));
    auto now = Steady::now();
    if (caller.tail.find(caller.Current().shows) == std::string::npos) {
      if (caller.tail.size() > 64) caller.tail.erase(0, caller.tail.size() - 64);
      return;
    }
    bool played = caller.Playing();
    if (played && caller.sentAt >= keepFrom)
      times.Add(caller.Current(), Millis(now - caller.sentAt));
    ++caller.move;
    caller.awaiting = false;
    // A key a second once at the menu, each caller at a moment of its own.
    if (played)
      caller.nextAt = caller.sentAt + 1s;
    else if (caller.Playing())
      caller.nextAt = now + std::chrono::milliseconds(phases_(random_));
    else
      caller.nextAt = now;
  }

  Calls& calls_;
  std::vector<ScriptedCaller> callers_;
  std::mt19937 random_{20261220};
  std::uniform_int_distribution<int> phases_{0, 999};
};

struct Step {
  int nodes;
  double p99;  // ms
  size_t keys;
};

// Adds callers step by step, each step measured for `seconds` once all are
// at the menu, until the p99 passes the goal or `mostNodes` are on.
std::vector<Step> RampUp(GameServer& server, int mostNodes, std::chrono::seconds seconds,
                         double goalMs) {
  constexpr int kSteps[] = {1, 8, 16, 32, 48, 64, 96, 128, 160, 192, 224, 255};
  std::vector<Step> steps;
  ServedCalls calls(server);
  Load load(calls);
  KeyTimes ignored;
  for (int nodes : kSteps) {
    if (nodes > mostNodes) break;
    load.Call(nodes - static_cast<int>(load.Size()));
    auto deadline = Steady::now() + kPatience;
    while (!load.AllPlaying() && Steady::now() < deadline)
      load.Run(Steady::now() + 100ms, Steady::time_point::max(), ignored);
    KeyTimes times;
    // A second for every caller's first key of the round, then the window.
    auto from = Steady::now() + 1s;
    load.Run(from + seconds, from, times);
    steps.push_back({nodes, Percentile(times.all, 0.99), times.all.size()});
    std::fprintf(stderr, "%d nodes: p99 %.1f ms over %zu keys (%.1f ms over the %zu that save)\n",
                 nodes, steps.back().p99, times.all.size(), Percentile(times.saving, 0.99),
                 times.saving.size());
    if (steps.back().p99 > goalMs) break;
  }
  return steps;
}

void ReportCallRate(double server, double direct, int calls) {
  PrintRow(
      "server: calls taken a second (" + std::to_string(calls) + " at once, to the first screen)",
      WithUnit(server, "a second", 1) + " (" + Ratio(server / direct) + ")",
      WithUnit(direct, "a second", 1) + " (the door started directly)",
      "≥ 0.8× the door started directly", server >= 0.8 * direct);
}

void ReportMemory(const Memory& node, const Memory& direct) {
  PrintRow(
      "server: memory of an idle node",
      WithUnit(node.rssMb, "MB", 1) + " resident, " + WithUnit(node.pssMb, "MB", 1) + " its share",
      WithUnit(direct.rssMb, "MB", 1) + " resident (the door started directly)",
      "≤ 1.1× the door started directly", node.rssMb > 0 && node.rssMb <= 1.1 * direct.rssMb);
}

void ReportFirstScreen(const std::string& figure, const std::vector<double>& times,
                       const std::vector<double>& baseline, const std::string& baselineName,
                       double goalMs = 100) {
  double median = Percentile(times, 0.5), p99 = Percentile(times, 0.99);
  PrintRow(figure, "median " + Duration(median * 1000) + ", p99 " + Duration(p99 * 1000),
           "median " + Duration(Percentile(baseline, 0.5) * 1000) + " (" + baselineName + ")",
           "p99 ≤ " + Duration(goalMs * 1000), !times.empty() && p99 <= goalMs);
}

void ReportNodes(const std::vector<Step>& steps, double goalMs) {
  const Step* held = nullptr;    // the most nodes that met the goal
  const Step* passed = nullptr;  // the step that did not (the ramp stops there)
  for (const Step& step : steps) (step.p99 <= goalMs ? held : passed) = &step;
  std::string value =
      held ? std::to_string(held->nodes) + " nodes (p99 " + Duration(held->p99 * 1000) + ")"
           : "none";
  value += passed ? ", p99 " + Duration(passed->p99 * 1000) + " at " + std::to_string(passed->nodes)
                  : ", the most tried";
  PrintRow("server: nodes at once, each a key a second, before a key's p99 passes 50 ms", value,
           steps.empty() ? "none" : "p99 " + Duration(steps.front().p99 * 1000) + " with 1 node",
           "≥ 16 nodes (the default)", held && held->nodes >= 16);
}

}  // namespace

int main() {
  signal(SIGPIPE, SIG_IGN);
  const int mostNodes = std::min(EnvNumber("SERVE_MOST_NODES", kServerNodes), kServerNodes);
  const auto stepSeconds = std::chrono::seconds(EnvNumber("SERVE_STEP_SECONDS", 10));
  constexpr int kBurst = 48;  // the server lets 64 callers at once be in their handshakes
  constexpr int kFirstScreenCalls = 40;
  constexpr double kKeyGoalMs = 50;
  try {
    GameDirectory directory;
    directory.Write("DOOR32.SYS", Door32Sys(2, 3));
    DirectCalls direct(directory);
    GameDirectory served;
    GameServer server(served, {"--nodes", std::to_string(kServerNodes)});
    ServedCalls calls(server);
    ServedCalls unknownTerminals(server, kUnknownTerminal);

    ReportCallRate(CallRate(calls, kBurst), CallRate(direct, kBurst), kBurst);
    ReportMemory(IdleMemory(calls), IdleMemory(direct));
    std::vector<double> told = FirstScreens(calls, kFirstScreenCalls, false);
    ReportFirstScreen("server: connection to the first screen", told,
                      FirstScreens(direct, kFirstScreenCalls, false), "the door started directly");
    ReportFirstScreen("server: connection to the first screen, the encoding asked",
                      FirstScreens(unknownTerminals, kFirstScreenCalls, true), told,
                      "the terminal type telling");
    {
      std::vector<std::string> hogAddresses = HogAddresses();
      SlowOpenings hogs(server.rloginPort, hogAddresses);
      ReportFirstScreen("server: connection to the first screen, " +
                            std::to_string(hogAddresses.size()) +
                            " openings that never finish renewing themselves",
                        FirstScreens(calls, kFirstScreenCalls, false), told, "none of them", 2000);
    }
    ReportNodes(RampUp(server, mostNodes, stepSeconds, kKeyGoalMs), kKeyGoalMs);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "serve_bench: %s\n", error.what());
    return 1;
  }
  return BenchStatus();
}
