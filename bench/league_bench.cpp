// What the league's packets cost: the size of one member's packet for
// 1,000 players beside GAME.DAT holding the same players, and an import of
// 100 members' packets beside the least a crash-safe import costs that
// takes each packet as it comes: reading it, checking its signature,
// rewriting one file (write a temporary file, flush it, rename it) and
// removing the packet. The import takes its packets a batch at a time, so
// it should cost less. The two are timed in turn, round after round; each
// figure is the median.
//
//   build-bench/league_bench
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench_row.h"
#include "league/league_exchange.h"
#include "league/league_member.h"
#include "league/packet.h"
#include "store/atomic_file.h"
#include "store/game_data.h"
#include "support/scratch_directory.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMembers = 100;
constexpr int kPlayersEach = 50;

std::vector<LeaguePlayer> Players(int count) {
  std::vector<LeaguePlayer> players;
  for (int i = 0; i < count; ++i)
    players.push_back({"Player Number " + std::to_string(i), static_cast<int16_t>(i % 500),
                       static_cast<int16_t>(i * 7919 % 30000), static_cast<int16_t>(i % 5), true});
  return players;
}

std::string GameDataFor(const std::vector<LeaguePlayer>& players) {
  std::string bytes;
  for (const LeaguePlayer& p : players) {
    PlayerRecord r{.name = p.name};
    r.gold = p.gold;
    r.totalKills = p.kills;
    r.health = r.maxHealth = 20;
    bytes += RecordLine(r);
  }
  return bytes;
}

void Write(const fs::path& file, const std::string& bytes) {
  FileReplacement out;
  out.Add(file, bytes);
  out.Commit();
}

struct Bench {
  Bench() {
    MakeKeyPair(pub, secret);
    config = std::string("Bench League\n");
    for (int m = 0; m < kMembers; ++m)
      config += MemberLine({"M" + std::to_string(m), "BBS " + std::to_string(m), pub}) + "\n";
    fs::create_directories(inbound);
    fs::create_directories(game);
    Write(game / kLeagueConfigFile, config);
  }
  // Every member's packet of the round, a sequence above the last round's.
  void Deliver(uint64_t round) {
    for (int m = 0; m < kMembers; ++m) {
      Standings s{"Bench League", "M" + std::to_string(m), round, 1766300000,
                  Players(kPlayersEach)};
      Write(inbound / (s.tag + "-" + std::to_string(round) + kPacketSuffix), PacketText(s, secret));
    }
  }
  // Read, check, one crash-safe rewrite and a removal a packet.
  void PlainImport() {
    for (const auto& entry : fs::directory_iterator(inbound)) {
      std::string bytes = *ReadFileIfAny(entry.path());
      const size_t at = bytes.rfind("\nsignature ");
      const auto signature = FromHex(std::string_view(bytes).substr(at + 11, 128), kSignatureSize);
      if (!signature || !Verify(std::string_view(bytes).substr(0, at + 1), *signature, pub))
        std::abort();
      const fs::path temp = game / "plain.new";
      int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
          fsync(fd) != 0 || close(fd) != 0 || rename(temp.c_str(), (game / "plain").c_str()) != 0)
        std::abort();
      fs::remove(entry.path());
    }
  }

  ScratchDirectory scratch{"league-bench"};
  fs::path inbound = scratch.path / "inbound", game = scratch.path / "game";
  PublicKey pub;
  SecretKey secret;
  std::string config;
};

void PacketSize() {
  Bench bench;
  const std::vector<LeaguePlayer> players = Players(1000);
  const size_t packet =
      PacketText({"Bench League", "M0", 1, 1766300000, players}, bench.secret).size();
  const size_t gameData = GameDataFor(players).size();
  PrintRow("league packet, 1,000 players", WithUnit(packet / 1024.0, "KB", 1),
           WithUnit(gameData / 1024.0, "KB", 1) + " (GAME.DAT)", "≤ GAME.DAT", packet <= gameData);
}

void ImportTime() {
  Bench bench;
  std::vector<double> plain, imports;
  for (uint64_t round = 1; round <= 15; ++round) {
    bench.Deliver(round);
    plain.push_back(Micros([&] { bench.PlainImport(); }));
    bench.Deliver(round);
    imports.push_back(Micros([&] {
      if (ImportPackets(bench.game, bench.inbound, 1766300000).taken != kMembers) std::abort();
    }));
  }
  const double baseline = Median(plain), import = Median(imports);
  PrintRow("league import, 100 packets of 50 players",
           Duration(import) + " (" + Ratio(import / baseline) + ")", Duration(baseline), "≤ 1×",
           import <= baseline);
}

}  // namespace

int main() {
  PacketSize();
  ImportTime();
  return BenchStatus();
}
