// Whole calls by callers who press anything at all: seeded random streams of
// menu keys, every form of ENTER, ESC, cursor keys, telnet commands and any
// byte, through the fake link and through the real binary over a socket.
// Every call must end with status 0 and leave a GAME.DAT that still reads,
// and the caller's screen encoded must be the one the door drew.
//
// SANDREAVERS_RANDOM_CALLS sets how many calls run through the fake link
// (2000 by default) and SANDREAVERS_RANDOM_REAL_CALLS how many through the
// binary (24); SANDREAVERS_RANDOM_SEED replays one seed alone.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include "store/game_data.h"
#include "support/caller_screen.h"
#include "support/real_call.h"
#include "support/rig.h"

namespace {

using namespace std::string_view_literals;

constexpr int kShards = 4;  // the fake-link calls split into this many tests

// What a caller's terminal may send, as whole keys and sequences.
constexpr std::string_view kTokens[] = {
    "f"sv,
    "F"sv,
    "d"sv,
    "s"sv,
    "o"sv,
    "q"sv,
    "Q"sv,
    "b"sv,
    "y"sv,
    "n"sv,
    "Y"sv,
    "N"sv,
    " "sv,
    "1"sv,
    "5"sv,
    "9"sv,
    "0"sv,
    "-"sv,
    "."sv,
    "a"sv,
    "w"sv,
    "h"sv,
    "c"sv,
    "p"sv,
    "t"sv,
    "x"sv,
    "\r"sv,
    "\r\n"sv,
    "\r\0"sv,
    "\n"sv,
    "\x1b"sv,
    "\x1b[A"sv,
    "\x1b[B"sv,
    "\x1b[C"sv,
    "\x1b[D"sv,
    "\x1bOA"sv,
    "\x1b[5~"sv,
    "\x1b[1;5C"sv,
    "\x08"sv,
    "\x7f"sv,
    "\xff\xfd\x01"sv,
    "\xff\xfb\x03"sv,
    "\xff\xfa\x18\x00"sv,
    "\xff\xf0"sv,
    "\xff\xff"sv,
    "\0"sv,
};

long EnvNumber(const char* name, long fallback) {
  const char* value = std::getenv(name);
  return value ? std::strtol(value, nullptr, 10) : fallback;
}

// One key or sequence: mostly from the table, now and then any byte.
std::string RandomToken(std::mt19937& rng) {
  if (rng() % 5 == 0) return std::string(1, static_cast<char>(rng() % 256));
  return std::string(kTokens[rng() % std::size(kTokens)]);
}

// A pause before the next key: mostly none (typed ahead, or a burst) or a
// keystroke's; now and then a reader's, and rarely a silence long enough
// for the inactivity warning or the hang-up.
std::chrono::microseconds RandomGap(std::mt19937& rng) {
  constexpr std::chrono::microseconds kGaps[] = {0us, 0us, 0us, 20ms, 60ms, 150ms, 400ms, 2s};
  unsigned pick = rng() % 1000;
  if (pick == 0) return 125s;
  if (pick < 3) return 95s;
  return kGaps[pick % std::size(kGaps)];
}

// Half the callers have played before: the files hold them (with any
// values a game can reach) and another warrior.
void MaybeKnownCaller(std::mt19937& rng, const std::filesystem::path& dir,
                      const std::string& name) {
  if (rng() % 2) return;
  auto pick = [&rng](int low, int high) {
    return low + static_cast<int>(rng() % (high - low + 1));
  };
  int maxHealth = pick(20, 40);
  std::string numbers;
  for (int value : {pick(0, 3), pick(0, 3), pick(0, 32767), pick(1, maxHealth), maxHealth,
                    pick(0, 9), pick(0, 500), pick(0, 3)})
    numbers += "," + std::to_string(value);
  std::ofstream(dir / "USER.LST", std::ios::binary) << "\"Ann\"\r\n\"" << name << "\"\r\n";
  std::ofstream(dir / "GAME.DAT", std::ios::binary)
      << "\"Ann\",1,2,500,20,24,3,13,1\r\n\"" << name << "\"" << numbers << "\r\n";
}

// Empty when every line of GAME.DAT is a record, else what is wrong.
std::string GameDataFault(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return "";  // a caller who refused the warning made none
  GameData data(std::string(std::istreambuf_iterator<char>(in), {}));
  for (const GameData::Line& line : data.Lines())
    if (!line.record) return "a line that is no record: " + std::string(line.text);
  return "";
}

// Every hand-over of the call's exact output given to an encoder: empty
// when the caller's screen drawn from its bytes is always the one drawn
// from the door's own.
std::string EncodingFault(const FakeLink& link) {
  EncodedCaller caller;
  size_t from = 0;
  for (size_t end : link.writeEnds) {
    std::string difference = caller.HandOver(std::string_view(link.sent).substr(from, end - from));
    if (!difference.empty()) return "encoded after byte " + std::to_string(end) + ": " + difference;
    from = end;
  }
  return "";
}

// A whole call through the fake link; empty when it ended well. Every other
// call is played with exact output and then encoded, piece by piece.
std::string FakeLinkCall(unsigned seed) {
  std::mt19937 rng(seed);
  Rig rig(true);
  const bool exact = seed % 2 == 1;
  rig.door->ExactOutput(exact);
  MaybeKnownCaller(rng, rig.dir, "Unknown");
  rig.Start();
  std::chrono::microseconds at = 0us;
  int tokens = 20 + static_cast<int>(rng() % 120);
  for (int i = 0; i < tokens; ++i) {
    at += RandomGap(rng);
    rig.Caller().Type(RandomToken(rng), at);
  }
  if (rng() % 4 == 0) rig.Caller().DropCarrier(at + RandomGap(rng));
  int status = rig.PlayWholeCall();
  if (status != 0) return "exit status " + std::to_string(status);
  if (exact)
    if (std::string fault = EncodingFault(rig.Caller()); !fault.empty()) return fault;
  return GameDataFault(rig.File("GAME.DAT"));
}

std::vector<unsigned> SeedsOf(int shard, long calls, long base) {
  if (const char* one = std::getenv("SANDREAVERS_RANDOM_SEED"))
    return shard == 0 ? std::vector<unsigned>{static_cast<unsigned>(std::atol(one))}
                      : std::vector<unsigned>{};
  std::vector<unsigned> seeds;
  for (long i = shard; i < calls; i += kShards) seeds.push_back(static_cast<unsigned>(base + i));
  return seeds;
}

class RandomCalls : public testing::TestWithParam<int> {};

TEST_P(RandomCalls, ThroughTheFakeLinkEveryCallEndsWellAndGameDatReads) {
  long calls = EnvNumber("SANDREAVERS_RANDOM_CALLS", 2000);
  for (unsigned seed : SeedsOf(GetParam(), calls, 1)) {
    std::string fault = FakeLinkCall(seed);
    ASSERT_EQ(fault, "") << "replay with SANDREAVERS_RANDOM_SEED=" << seed;
  }
}

INSTANTIATE_TEST_SUITE_P(Shard, RandomCalls, testing::Range(0, kShards));

// Whatever the door has sent so far, read away so it never stalls on us.
void ReadWaiting(int fd, std::chrono::milliseconds wait) {
  pollfd p{fd, POLLIN, 0};
  char buffer[65536];
  while (poll(&p, 1, static_cast<int>(wait.count())) > 0) {
    if (read(fd, buffer, sizeof buffer) <= 0) return;
    wait = 0ms;
  }
}

// A whole call through the binary on a socket; the caller hangs up at the
// end of its stream unless the door has ended the call first.
std::string RealCall(unsigned seed) {
  std::mt19937 rng(seed);
  GameDirectory dir;
  dir.Write("DOOR32.SYS", Door32Sys(2, 3));
  MaybeKnownCaller(rng, dir.path, "Blade");
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return "no socket pair";
  Process door = DoorBinary({"-D", "DOOR32.SYS"}, dir, {{3, pair[1]}});
  close(pair[1]);
  int caller = pair[0];
  int tokens = 20 + static_cast<int>(rng() % 120);
  for (int i = 0; i < tokens; ++i) {
    std::string token = RandomToken(rng);
    if (send(caller, token.data(), token.size(), MSG_NOSIGNAL) < 0) break;  // the door has gone
    ReadWaiting(caller, rng() % 16 == 0 ? 20ms : 0ms);
  }
  shutdown(caller, SHUT_WR);
  std::string rest;
  ReadToEnd(caller, rest);
  close(caller);
  int status = door.Wait();
  if (status != 0) return "exit status " + std::to_string(status);
  return GameDataFault(dir.path / "GAME.DAT");
}

class RandomRealCalls : public testing::TestWithParam<int> {};

TEST_P(RandomRealCalls, ThroughTheBinaryOnASocketEveryCallEndsWellAndGameDatReads) {
  long calls = EnvNumber("SANDREAVERS_RANDOM_REAL_CALLS", 24);
  for (unsigned seed : SeedsOf(GetParam(), calls, 100'001)) {
    std::string fault = RealCall(seed);
    ASSERT_EQ(fault, "") << "replay with SANDREAVERS_RANDOM_SEED=" << seed;
  }
}

INSTANTIATE_TEST_SUITE_P(Shard, RandomRealCalls, testing::Range(0, kShards));

}  // namespace
