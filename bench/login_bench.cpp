// A direct caller's login: what one password check costs the machine (CPU
// and memory of the child that runs it, beside the same check run in
// place), and a flood of logins with wrong passwords against a real server:
// its own memory and how soon a real caller from elsewhere is in the game.
//
//   LOGIN_FLOOD=200 build-bench/login_bench
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_row.h"
#include "server/accounts.h"
#include "server/password_work.h"
#include "support/game_server.h"
#include "support/real_call.h"

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

namespace {

constexpr int kRounds = 10;
constexpr const char* kPassword = "a real caller's password";

double Millis(Steady::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double CpuMillis(const rusage& usage) {
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// One check through the server's path: a child of its own, its answer on a
// pipe. The wall time, the child's CPU time and its peak memory (MB).
struct Cost {
  double wallMs = 0, cpuMs = 0, memoryMb = 0;
};

Cost CheckInChild(const std::string& hash) {
  PasswordWork work;
  auto began = Steady::now();
  work.Queue({.id = 1,
              .make = false,
              .password = kPassword,
              .hash = hash,
              .notBefore = {},
              .name = "Real",
              .address = {}});
  std::optional<PasswordWork::Result> result;
  while (!result) {
    std::vector<int> fds = work.Fds();
    pollfd state{fds.at(0), POLLIN, 0};
    poll(&state, 1, -1);
    result = work.Read(fds[0]);
  }
  Cost cost{Millis(Steady::now() - began), 0, 0};
  int status;
  rusage usage{};
  wait4(-1, &status, 0, &usage);
  cost.cpuMs = CpuMillis(usage);
  cost.memoryMb = static_cast<double>(usage.ru_maxrss) / 1024;
  if (!result->ok) throw std::runtime_error("the right password was refused");
  return cost;
}

double CheckInPlace(const std::string& hash) {
  auto began = Steady::now();
  if (!PasswordMatches(hash, kPassword)) throw std::runtime_error("the right password was refused");
  return Millis(Steady::now() - began);
}

void ReportOneLogin() {
  std::string hash = *HashPassword(kPassword);
  std::vector<double> wall, cpu, memory, inPlace;
  for (int round = 0; round < kRounds; ++round) {
    Cost cost = CheckInChild(hash);
    wall.push_back(cost.wallMs);
    cpu.push_back(cost.cpuMs);
    memory.push_back(cost.memoryMb);
    inPlace.push_back(CheckInPlace(hash));
  }
  double child = Median(wall), bare = Median(inPlace);
  PrintRow("login: one password check in its child, wall ms", Grouped(child, 1),
           Grouped(bare, 1) + " in place", "at most 1.5 x in place", child <= 1.5 * bare);
  PrintRow("login: one password check, the child's CPU ms", Grouped(Median(cpu), 1),
           Grouped(bare, 1) + " wall in place", "reported", true);
  PrintRow("login: one password check, the child's peak memory MB", Grouped(Median(memory), 1),
           "64 (the interactive limit)", "at most 80", Median(memory) <= 80);
}

// The server's peak resident memory so far, in MB.
double PeakMemoryMb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024;
  return 0;
}

void Send(int fd, const std::string& bytes) {
  (void)!send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

void ReportFlood(int flood) {
  GameDirectory dir;
  dir.Write("ACCOUNTS.DAT", "\"Victim\",\"" + *HashPassword("the victim's own") +
                                "\"\r\n\"Real\",\"" + *HashPassword(kPassword) + "\"\r\n");
  GameServer server(dir, {}, true);
  const double before = PeakMemoryMb(server.process.pid);
  std::vector<int> fds;
  // From fifty networks, so the limits on openings from one network do not
  // turn the flood away before its passwords are checked.
  for (int i = 0; i < flood; ++i) {
    std::string from = "127.0." + std::to_string(2 + i % 50) + ".1";
    int fd = ConnectTo(server.telnetPort, from.c_str());
    Send(fd, "Victim\r\nwrong-password-" + std::to_string(i) + "\r\n");
    fds.push_back(fd);
  }
  // The real caller, from another network of the machine, while the flood
  // is still under way.
  auto began = Steady::now();
  int real = ConnectTo(server.telnetPort, "127.0.1.1");
  std::string seen;
  bool in = ReadUntil(real, seen, "warrior? ");
  Send(real, "Real\r\n");
  in = in && ReadUntil(real, seen, "Password: ");
  Send(real, std::string(kPassword) + "\r\n");
  in = in && ReadUntil(real, seen, "(Y/N)");
  double realMs = Millis(Steady::now() - began);
  std::this_thread::sleep_for(2s);  // the flood's hashes go on meanwhile
  double peak = PeakMemoryMb(server.process.pid);
  for (int fd : fds) close(fd);
  close(real);
  PrintRow("login flood: " + std::to_string(flood) + " wrong-password logins, server peak MB",
           Grouped(peak, 1), Grouped(before, 1) + " before the flood", "under 64", peak < 64);
  PrintRow("login flood: a real caller from elsewhere to the game's first screen, ms",
           in ? Grouped(realMs) : "never", "-", "within 5,000", in && realMs <= 5000);
}

}  // namespace

int main() {
  signal(SIGPIPE, SIG_IGN);
  const char* flood = std::getenv("LOGIN_FLOOD");
  try {
    ReportOneLogin();
    ReportFlood(flood ? std::atoi(flood) : 200);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "login_bench: %s\n", error.what());
    return 1;
  }
  return BenchStatus();
}
