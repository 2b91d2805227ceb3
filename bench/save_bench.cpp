// What a save and the top ten cost as the roster grows, beside the least any
// crash-safe rewrite of GAME.DAT costs: reading it, writing it to a
// temporary file, flushing that to disk and renaming it into place. The
// three are timed in turn, round after round, so that the disk's moods
// fall on all of them alike; each figure is the median of its rounds. The
// memory a save takes is the most the heap held during it, beside the
// file's size.
//
//   build-bench/save_bench
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

namespace {
std::atomic<size_t> heapHeld{0}, heapMost{0};

void* Allocate(size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (!block) throw std::bad_alloc();
  const size_t held = heapHeld += malloc_usable_size(block);
  for (size_t most = heapMost; held > most && !heapMost.compare_exchange_weak(most, held);) {
  }
  return block;
}

void Release(void* block) {
  if (!block) return;
  heapHeld -= malloc_usable_size(block);
  std::free(block);
}
}  // namespace

// Every allocation of this program is counted, so that a save's peak shows.
void* operator new(size_t size) {
  return Allocate(size);
}
void* operator new[](size_t size) {
  return Allocate(size);
}
void operator delete(void* block) noexcept {
  Release(block);
}
void operator delete[](void* block) noexcept {
  Release(block);
}
void operator delete(void* block, size_t) noexcept {
  Release(block);
}
void operator delete[](void* block, size_t) noexcept {
  Release(block);
}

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

void Report(const std::string& figure, double micros, double baseline, double goal) {
  double times = micros / baseline;
  PrintRow(figure, Duration(micros) + " (" + Ratio(times) + ")", Duration(baseline),
           "≤ " + Ratio(goal), times <= goal);
}

// The most the heap holds during one save, beside the file's size.
void ReportMemory(const std::string& roster, const std::function<void()>& save,
                  const fs::path& file) {
  const size_t before = heapHeld;
  heapMost = before;
  save();
  const double most = static_cast<double>(heapMost - before);
  const double size = static_cast<double>(fs::file_size(file));
  PrintRow("memory of a save, " + roster,
           WithUnit(most / 1e6, "MB", 1) + " (" + Ratio(most / size) + " the file)",
           "GAME.DAT of " + WithUnit(size / 1e6, "MB", 1), "< 2× the file", most < 2 * size);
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
  // The two rosters of a large board are held to the plain rewrite closest.
  const double goal = players >= 20000 ? 1.5 : 2.0;
  Report("save, " + roster, Median(saves), baseline, goal);
  Report("top ten, " + roster, Median(topTens), baseline, goal);
  if (players >= 200000) ReportMemory(roster, save, gameData);
}

}  // namespace

int main() {
  for (int players : {200, 2000, 20000, 200000}) MeasureAt(players);
  return BenchStatus();
}
