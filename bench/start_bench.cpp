// How soon a caller sees the door's first screen once a BBS starts it on a
// socket with a DOOR32.SYS, beside a C++ program that writes the same bytes
// to the same socket (first_screen_writer): what the door does before its
// first screen beyond the program's own start and its write. The two are
// started in turn, round after round, so that the machine's load falls on
// both alike; each figure is the median of its rounds.
//
//   START_ROUNDS=200 build-bench/start_bench
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_row.h"
#include "support/real_call.h"

using Steady = std::chrono::steady_clock;

namespace {

constexpr std::string_view kFirstScreen = "(Y/N)";

// Microseconds from starting `argv` on a socket (its descriptor 3) until
// the first screen has come whole; the bytes seen by then in `seen`.
double UntilFirstScreen(const std::vector<std::string>& argv, const GameDirectory& dir,
                        std::string& seen) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
    throw std::runtime_error("no socket pair");
  const auto start = Steady::now();
  Process process(argv, dir.path, {{3, pair[1]}});
  close(pair[1]);
  seen.clear();
  const bool shown = ReadUntil(pair[0], seen, std::string(kFirstScreen));
  const auto end = Steady::now();
  close(pair[0]);
  if (!shown) throw std::runtime_error("no first screen from " + argv[0] + ": " + seen);
  return std::chrono::duration<double, std::micro>(end - start).count();
}

}  // namespace

int main() {
  const char* rounds = std::getenv("START_ROUNDS");
  const int count = std::max(5, rounds ? std::atoi(rounds) : 200);
  GameDirectory dir;
  dir.Write("DOOR32.SYS", Door32Sys(2, 3));
  const std::vector<std::string> door = {SANDREAVERS_BINARY, "-D", "DOOR32.SYS"};
  const std::filesystem::path screen = dir.path / "first-screen.bytes";
  const std::vector<std::string> writer = {FIRST_SCREEN_WRITER, screen.string()};

  std::string seen;
  UntilFirstScreen(door, dir, seen);
  std::ofstream(screen, std::ios::binary) << seen;
  std::vector<double> doors, writers;
  for (int i = 0; i < count; ++i) {
    doors.push_back(UntilFirstScreen(door, dir, seen));
    writers.push_back(UntilFirstScreen(writer, dir, seen));
  }
  const double value = Median(doors), baseline = Median(writers);
  PrintRow(
      "start to the first screen, a socket and a DOOR32.SYS (" + WithUnit(seen.size(), "B") + ")",
      Duration(value) + " (" + Ratio(value / baseline) + ")",
      Duration(baseline) + " (a C++ program writing the same bytes)", "≤ 1.2×",
      value <= 1.2 * baseline);
  return BenchStatus();
}
