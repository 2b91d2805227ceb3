#pragma once
// The real binary with a caller on a loopback telnet socket, and what the
// benchmarks read of a process from /proc.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/real_call.h"

// Connects to a loopback port, with Nagle's delay off as a BBS's caller has.
inline int ConnectTo(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

// Reads whatever arrives until the line has been quiet for `quiet`.
inline std::string ReadQuiet(int fd, std::chrono::milliseconds quiet) {
  std::string got;
  char buffer[8192];
  pollfd state{fd, POLLIN, 0};
  while (poll(&state, 1, static_cast<int>(quiet.count())) > 0) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

// Sends `key` and times it until the screen it brings has ended with
// `ending`, in microseconds. A "z" the main menu answers by drawing itself
// again, which the caller, already showing it, is sent as a bell.
inline double KeyRoundTrip(int caller, const std::string& ending, std::string_view key = "z") {
  auto start = std::chrono::steady_clock::now();
  if (write(caller, key.data(), key.size()) != static_cast<ssize_t>(key.size())) std::abort();
  std::string got;
  ReadUntil(caller, got, ending);
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
      .count();
}

// The median and the 99th percentile of round trips.
inline std::pair<double, double> MedianAndTail(std::vector<double> micros) {
  std::sort(micros.begin(), micros.end());
  return {micros[micros.size() / 2], micros[micros.size() * 99 / 100]};
}

// `keys` round trips in a row; their median and 99th percentile.
inline std::pair<double, double> KeyLatency(int caller, int keys, const std::string& ending) {
  std::vector<double> micros;
  for (int i = 0; i < keys; ++i) micros.push_back(KeyRoundTrip(caller, ending));
  return MedianAndTail(std::move(micros));
}

// Keys each answered by a screen other than the one shown: into the other
// menu from the main menu, and back.
constexpr std::string_view kMenuKeys[] = {"o", "q"};

// The bytes that end the screen `key` brings, for KeyRoundTrip.
inline std::string AnswerEnding(int caller, std::string_view key) {
  if (write(caller, key.data(), key.size()) != static_cast<ssize_t>(key.size())) std::abort();
  const std::string answer = ReadQuiet(caller, std::chrono::milliseconds(300));
  return answer.substr(answer.size() - std::min<size_t>(answer.size(), 24));
}

// The door on an inherited telnet socket (DOOR32.SYS type 2), played to
// the main menu; `prepare` may lay out the game directory first. A
// `terminal` is the door's standard input and output: its local screen.
struct LoopbackCall {
  explicit LoopbackCall(const std::function<void(const GameDirectory&)>& prepare = {},
                        int terminal = -1) {
    if (prepare) prepare(dir);
    dir.Write("DOOR32.SYS", Door32Sys(2, 3));
    Listener listener;
    caller = ConnectTo(listener.port);
    int line = listener.Accept();
    std::map<int, int> fds = {{3, line}};
    if (terminal >= 0) fds.insert({{0, terminal}, {1, terminal}, {2, terminal}});
    door = std::make_unique<Process>(DoorBinary({"-D", "DOOR32.SYS"}, dir, fds));
    close(line);
    std::string seen;
    if (!PlayToMainMenu(caller, seen)) std::abort();
    ReadQuiet(caller, std::chrono::milliseconds(300));
  }
  // Quits from the main menu and waits for the door to end.
  void Quit() {
    std::string seen;
    WriteAll(caller, "q");
    ReadUntil(caller, seen, "return to");
    WriteAll(caller, "x");
    door->Wait();
  }
  ~LoopbackCall() {
    if (caller >= 0) close(caller);
  }
  GameDirectory dir;
  int caller = -1;
  std::unique_ptr<Process> door;
};

// What a process has used: CPU time from the scheduler's own count, and how
// often it went to sleep and was woken again.
struct ProcessUsage {
  double cpuSeconds = 0;
  long wakeUps = 0;
};

inline ProcessUsage UsageOf(pid_t pid) {
  ProcessUsage usage;
  std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
  double nanoseconds = 0;
  schedstat >> nanoseconds;
  usage.cpuSeconds = nanoseconds / 1e9;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("voluntary_ctxt_switches:"))
      usage.wakeUps = std::stol(line.substr(line.find(':') + 1));
  return usage;
}
