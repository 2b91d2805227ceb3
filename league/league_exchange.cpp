#include "league/league_exchange.h"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <tuple>

#include "league/league_log.h"
#include "league/league_text.h"
#include "league/league_view.h"
#include "store/player_store.h"

namespace fs = std::filesystem;

namespace {

// A packet that holds more players than a roster was cut to those the
// screens show; the sysop may want to know why a member's packet is large.
constexpr size_t kRosterPlayers = 200;
constexpr int kMostSetAsideNames = 100;
// Packets are read and checked without the lock and then taken a batch in
// one hold of it: a node's save waits for one rewrite of the league's
// files, never for a whole inbound, and a batch holds at most this many
// packets (of 1 MB at the most) in memory.
constexpr size_t kPacketsALock = 32;

// The player files' lock, held while the league's files change. Only a
// holder of it writes their temporary files, so any there once it is held
// were left by an import or export that died while writing.
class LeagueFilesLock {
 public:
  LeagueFilesLock(const fs::path& dir, const LockWait& wait) : lock_(dir / kPlayerFilesLock, wait) {
    for (const char* file : {kLeagueStandingsFile, kLeagueBulletinFile, kLeagueSequenceFile})
      RemoveLeftoverTemps(dir / file);
  }

 private:
  FileLock lock_;
};

uint64_t ReadSequence(const fs::path& dir) {
  auto text = ReadFileIfAny(dir / kLeagueSequenceFile, kKilobyte);
  if (!text) return 0;
  auto lines = TextLines(*text);
  return lines.empty() ? 0 : ParseCount(lines[0]).value_or(0);
}

// Moves the packet into bad/ under a name no other set-aside packet has.
std::string SetAside(const fs::path& file) {
  const fs::path bad = file.parent_path() / "bad";
  std::error_code error;
  fs::create_directory(bad, error);
  for (int n = 0; n < kMostSetAsideNames; ++n) {
    const fs::path to = bad / (file.filename().string() + (n == 0 ? "" : "." + std::to_string(n)));
    if (renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
      return "set aside as " + to.string();
    if (errno != EEXIST) break;
  }
  const std::string why = std::strerror(errno);
  fs::remove(file, error);
  return "removed, as it cannot be set aside in " + bad.string() + " (" + why + ")";
}

void SetAsideWithReason(const fs::path& file, const std::string& reason, ImportReport& report) {
  LeagueLog(file.filename().string() + ": " + reason + "; " + SetAside(file));
  ++report.setAside;
}

// Where a packet stands in the order of taking: by member, and a member's
// packets (TAG-SEQUENCE.league, as exports name them) oldest first, so
// that two that arrive together are both taken rather than the older
// refused as late.
std::tuple<std::string, uint64_t, std::string> TakingOrder(const fs::path& packet) {
  const std::string name = packet.filename().string();
  const std::string stem = name.substr(0, name.size() - std::string_view(kPacketSuffix).size());
  const size_t dash = stem.rfind('-');
  const auto sequence =
      dash == std::string::npos ? std::nullopt : ParseCount(stem.substr(dash + 1));
  if (!sequence) return {stem, 0, name};
  return {stem.substr(0, dash), *sequence, name};
}

std::vector<fs::path> PacketsIn(const fs::path& indir) {
  std::vector<fs::path> packets;
  for (const fs::directory_entry& entry : fs::directory_iterator(indir)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with('.') || !name.ends_with(kPacketSuffix)) continue;
    packets.push_back(entry.path());
  }
  std::sort(packets.begin(), packets.end(),
            [](const fs::path& a, const fs::path& b) { return TakingOrder(a) < TakingOrder(b); });
  return packets;
}

void RelayPacket(const fs::path& file, const std::string& bytes, const std::string& origin,
                 const LeagueConfig& config, const fs::path& relay) {
  FileReplacement boxes;
  for (const LeagueMember& member : config.members) {
    if (member.tag == origin) continue;
    fs::create_directories(relay / member.tag);
    boxes.Add(relay / member.tag / file.filename(), bytes);
  }
  boxes.Commit();
}

// The standings replace the member's held ones when they are newer; the
// reason they are not otherwise.
std::string TakeStandings(HeldStandings& held, Standings standings) {
  HeldMember* member = held.Find(standings.tag);
  if (member && standings.sequence <= member->standings.sequence)
    return "replayed or late: sequence " + std::to_string(standings.sequence) + ", already held " +
           std::to_string(member->standings.sequence);
  if (member)
    member->standings = std::move(standings);
  else
    held.members.push_back({std::move(standings), false});
  return {};
}

// A packet whose signature checks, with what is kept of its standings.
struct CheckedPacket {
  fs::path file;
  std::string bytes;  // as it came, for the relay
  Standings standings;
};

// Reads and checks a packet; sets it aside when it is bad.
std::optional<CheckedPacket> CheckPacket(const fs::path& file, const LeagueConfig& config,
                                         ImportReport& report) {
  BoundedRead read = ReadBoundedFile(file, kLargestPacket);
  if (read.outcome == BoundedRead::kMissing) return std::nullopt;  // taken by another import
  PacketVerdict verdict;
  if (read.outcome == BoundedRead::kRefused)
    verdict.reason = read.reason;
  else
    verdict = ReadPacket(read.bytes, config);
  if (!verdict.standings) {
    SetAsideWithReason(file, verdict.reason, report);
    return std::nullopt;
  }
  Standings& standings = *verdict.standings;
  if (standings.players.size() > kRosterPlayers)
    LeagueLog(standings.tag + " sent " + std::to_string(standings.players.size()) +
              " players; only those the league's top ten can show are kept");
  standings.players = ShownPlayers(standings.players);
  standings.league.clear();
  return CheckedPacket{file, std::move(read.bytes), std::move(standings)};
}

// Takes checked packets in one hold of the lock, rewriting the league's
// files once for all of them. Each is relayed before it counts as taken,
// so a packet that cannot be relayed stays in the inbound for the next run.
void TakePackets(const fs::path& dir, const LeagueConfig& config,
                 std::vector<CheckedPacket>& packets, int64_t now,
                 const std::optional<fs::path>& relay, const LockWait& wait, ImportReport& report) {
  LeagueFilesLock lock(dir, wait);
  HeldStandings held = ReadHeldStandings(dir);
  std::vector<fs::path> taken;
  for (CheckedPacket& packet : packets) {
    const std::string origin = packet.standings.tag;
    if (std::string why = TakeStandings(held, std::move(packet.standings)); !why.empty()) {
      SetAsideWithReason(packet.file, why, report);
      continue;
    }
    if (relay) RelayPacket(packet.file, packet.bytes, origin, config, *relay);
    taken.push_back(packet.file);
  }
  if (taken.empty()) return;
  FileReplacement files;
  WriteLeagueFiles(files, dir, config, held, now);
  files.Commit();
  std::error_code error;
  for (const fs::path& file : taken) fs::remove(file, error);
  report.taken += static_cast<int>(taken.size());
}

// A member the league's list does not name, or names with another key,
// exports packets every other member refuses: the sysop hears why.
void WarnIfUnknown(const LeagueConfig& config, const std::string& tag, const PublicKey& key) {
  const LeagueMember* listed = config.Find(tag);
  if (!listed)
    LeagueLog(tag +
              " is not in LEAGUE.CFG: the other members refuse its packets until the "
              "coordinator adds the line of `league member`");
  else if (listed->key != key)
    LeagueLog("LEAGUE.CFG gives " + tag +
              " another key: the other members refuse its packets "
              "until the coordinator hands out the line of `league member`");
}

}  // namespace

fs::path ExportStandings(const fs::path& dir, const fs::path& outdir, int64_t now,
                         const LockWait& wait) {
  const auto identity = ReadMemberIdentity(dir);
  if (!identity)
    throw LeagueError((dir / kLeagueMemberFile).string() + ": missing; run league init");
  SecretKey secret;
  ReadSecretKey(dir, secret);
  const LeagueConfig config = ReadLeagueConfig(dir);
  WarnIfUnknown(config, identity->tag, PublicOf(secret));
  Standings standings;
  {
    LeagueFilesLock lock(dir, wait);
    standings = OwnStandings(dir, *identity);
    standings.time = now;
    standings.sequence = std::max<uint64_t>(ReadSequence(dir) + 1, static_cast<uint64_t>(now));
    // The sequence held for this member's own standings moves only when
    // its packet comes in: a hub that plays too relays its own export by
    // putting it in its inbound with the others'.
    HeldStandings held = ReadHeldStandings(dir);
    FileReplacement files;
    files.Add(dir / kLeagueSequenceFile, std::to_string(standings.sequence) + "\n");
    WriteLeagueFiles(files, dir, config, held, now);
    files.Commit();
  }
  const fs::path file =
      outdir / (identity->tag + "-" + std::to_string(standings.sequence) + kPacketSuffix);
  FileReplacement out;
  out.Add(file, PacketText(standings, secret));
  out.Commit();
  return file;
}

ImportReport ImportPackets(const fs::path& dir, const fs::path& indir, int64_t now,
                           const std::optional<fs::path>& relay, const LockWait& wait) {
  const LeagueConfig config = ReadLeagueConfig(dir);
  ImportReport report;
  const std::vector<fs::path> files = PacketsIn(indir);
  for (size_t first = 0; first < files.size(); first += kPacketsALock) {
    std::vector<CheckedPacket> packets;
    for (size_t i = first; i < std::min(files.size(), first + kPacketsALock); ++i)
      if (auto packet = CheckPacket(files[i], config, report))
        packets.push_back(std::move(*packet));
    if (!packets.empty()) TakePackets(dir, config, packets, now, relay, wait, report);
  }
  return report;
}
