// What a save and the top ten cost as the roster grows, beside the least a
// durable save can cost (writing as many bytes to a new file and flushing
// it to disk) and beside only reading and parsing GAME.DAT.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "game/atomic_file.h"
#include "game/game_data.h"
#include "game/player_store.h"

namespace fs = std::filesystem;

namespace {

// A game directory with `players` records, removed afterwards.
class Directory {
 public:
  explicit Directory(int players) {
    char pattern[] = "/var/tmp/sandreavers-bench-XXXXXX";
    path = mkdtemp(pattern);
    for (int i = 0; i < players; ++i) {
      PlayerRecord p = NewPlayer("Player Number " + std::to_string(i));
      p.gold = static_cast<int16_t>(i * 7919 % 30000);
      p.totalKills = static_cast<int16_t>(i % 500);
      bytes += RecordLine(p);
    }
    std::ofstream(path / kGameData, std::ios::binary) << bytes;
  }
  ~Directory() { fs::remove_all(path); }
  fs::path path;
  std::string bytes;
};

void DurableWrite(benchmark::State& state) {
  Directory dir(state.range(0));
  const fs::path file = dir.path / "PLAIN.DAT";
  for (auto _ : state) {
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    benchmark::DoNotOptimize(write(fd, dir.bytes.data(), dir.bytes.size()));
    fsync(fd);
    close(fd);
    unlink(file.c_str());
  }
  state.SetBytesProcessed(state.iterations() * dir.bytes.size());
}

void ReadAndParse(benchmark::State& state) {
  Directory dir(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(GameData(*ReadFileIfAny(dir.path / kGameData)));
  state.SetBytesProcessed(state.iterations() * dir.bytes.size());
}

void Save(benchmark::State& state) {
  Directory dir(state.range(0));
  PlayerRecord player = NewPlayer("Player Number " + std::to_string(state.range(0) / 2));
  for (auto _ : state) {
    player.gold = static_cast<int16_t>(player.gold + 1);
    StorePlayer(dir.path, player);
  }
  state.SetBytesProcessed(state.iterations() * dir.bytes.size());
}

// The top ten's loading and ranking, after its save.
void TopTenLists(benchmark::State& state) {
  Directory dir(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(LoadTopLists(dir.path));
  state.SetBytesProcessed(state.iterations() * dir.bytes.size());
}

}  // namespace

BENCHMARK(DurableWrite)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(Save)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadAndParse)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(TopTenLists)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
