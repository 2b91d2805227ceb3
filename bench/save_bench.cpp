// What a save and the top ten cost as the roster grows, beside the least any
// crash-safe rewrite of GAME.DAT costs: reading it, writing it to a
// temporary file, flushing that to disk and renaming it into place. The
// three are timed in turn, round after round, so that the disk's moods
// fall on all of them alike; each figure is the median of its rounds.
//
//   build-bench/save_bench
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench_row.h"
#include "game/top_ten.h"
#include "store/atomic_file.h"
#include "store/game_data.h"
#include "store/player_store.h"
#include "support/rig.h"

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

namespace {

std::string Roster(int players) {
  std::string bytes;
  for (int i = 0; i < players; ++i) {
    PlayerRecord p = NewPlayer("Player Number " + std::to_string(i));
    p.gold = static_cast<int16_t>(i * 7919 % 30000);
    p.totalKills = static_cast<int16_t>(i % 500);
    bytes += RecordLine(p);
  }
  return bytes;
}

// The plain program: read, write a temporary file, fsync, rename.
void PlainRewrite(const fs::path& file) {
  std::string bytes = *ReadFileIfAny(file);
  const fs::path temp = file.string() + ".new";
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      fsync(fd) != 0 || close(fd) != 0 || rename(temp.c_str(), file.c_str()) != 0)
    std::abort();
}

double Micros(const std::function<void()>& run) {
  auto start = Steady::now();
  run();
  return std::chrono::duration<double, std::micro>(Steady::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void Report(const std::string& figure, double micros, double baseline) {
  double times = micros / baseline;
  PrintRow(figure, Duration(micros) + " (" + Ratio(times) + ")", Duration(baseline), "≤ 2×",
           times <= 2.0);
}

void MeasureAt(int players) {
  Rig rig(true);
  rig.Start();
  const fs::path gameData = rig.File(kGameData);
  std::ofstream(gameData, std::ios::binary) << Roster(players);
  rig.game->player = NewPlayer("Player Number " + std::to_string(players / 2));

  auto save = [&] {
    ++rig.game->player.gold;
    StorePlayer(rig.dir, rig.game->player);
  };
  auto topTen = [&] {
    rig.Keys(" ", 1ms);
    if (rig.Play([](Game& game) { TopTen(game); }) != -1) std::abort();
    rig.Caller().sent.clear();
  };

  // As many rounds as fit in about two seconds, at least fifteen.
  const double once = Micros([&] { PlainRewrite(gameData); });
  const int rounds = std::clamp(static_cast<int>(2e6 / (3 * once)), 15, 400);
  std::vector<double> plain, saves, topTens;
  for (int i = 0; i < rounds; ++i) {
    plain.push_back(Micros([&] { PlainRewrite(gameData); }));
    saves.push_back(Micros(save));
    topTens.push_back(Micros(topTen));
  }
  const double baseline = Median(plain);
  const std::string roster = Grouped(players) + " players";
  Report("save, " + roster, Median(saves), baseline);
  Report("top ten, " + roster, Median(topTens), baseline);
}

}  // namespace

int main() {
  for (int players : {200, 2000, 20000, 200000}) MeasureAt(players);
  return BenchStatus();
}
