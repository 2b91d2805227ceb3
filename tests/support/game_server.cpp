/*
 * Runs the real binary as a server process and gives tests loopback connections to it. The
 * constructor starts the process, waits for the log to say it is serving, and then reads the ports
 * from the log, so the port fields can be used once it returns. The same log file is how tests
 * follow what the server does afterwards. The free functions stand apart from the class: they open
 * a caller's socket, which the test then owns, or read one to its end.
 */
#include "support/game_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

constexpr auto kGuard = std::chrono::seconds(30);

// This build's binary, or the one SANDREAVERS_RELEASE_DOOR names (a build
// without the sanitizers, whose memory is the program's own).
std::string Binary() {
  const char* release = std::getenv("SANDREAVERS_RELEASE_DOOR");
  return release ? release : SANDREAVERS_BINARY;
}

std::vector<std::string> ServerArguments(const GameDirectory& dir,
                                         const std::vector<std::string>& extra, bool telnet,
                                         const std::string& log) {
  std::vector<std::string> args{
      Binary(),     "serve",           "--rlogin", "0",
      "--data-dir", dir.path.string(), "--log",    (dir.path / log).string()};
  if (telnet) args.insert(args.end(), {"--telnet-listen", "0"});
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

int PortIn(const std::string& log, const char* protocol) {
  std::smatch match;
  std::regex pattern(std::string(protocol) + " on 127\\.0\\.0\\.1:([0-9]+)");
  return std::regex_search(log, match, pattern) ? std::stoi(match[1]) : 0;
}

}  // namespace

GameServer::GameServer(const GameDirectory& dir, const std::vector<std::string>& extra, bool telnet,
                       const std::string& log)
    : process(ServerArguments(dir, extra, telnet, log), dir.path, {}),
      logPath_((dir.path / log).string()) {
  if (!WaitForLog("serving")) throw std::runtime_error("the server did not start:\n" + Log());
  rloginPort = PortIn(Log(), "RLogin");
  if (telnet) telnetPort = PortIn(Log(), "telnet");
  sshPort = PortIn(Log(), "SSH");
  webPort = PortIn(Log(), "web");
}

GameServer::~GameServer() {
  if (process.Running()) process.Signal(SIGTERM);
  process.Wait();
}

std::string GameServer::Log() const {
  std::ifstream file(logPath_, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool GameServer::WaitForLog(const std::string& text, int count,
                            std::chrono::milliseconds limit) const {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    std::string log = Log();
    int seen = 0;
    // Counts from the start of the log on each look, so to wait for a second occurrence a test
    // passes a count of 2, not 1 again.
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++seen;
    if (seen >= count) return true;
    // Checked after the search, so the log is read at least once even with a limit of zero.
    if (std::chrono::steady_clock::now() > deadline) return false;
    // The log is a file another process appends to: look again shortly.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::vector<int> GameServer::NodePids() const {
  // This lists the children of the process's main thread, as numbers separated by spaces. When it
  // cannot be opened, the result is simply empty.
  std::string path =
      "/proc/" + std::to_string(process.pid) + "/task/" + std::to_string(process.pid) + "/children";
  std::ifstream file(path);
  std::vector<int> pids;
  for (int pid; file >> pid;) pids.push_back(pid);
  return pids;
}

int ConnectTo(int port, const char* from) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Binding before the connect fixes the address the server sees the call come from. The port is
  // still 0 here, so the system picks a free one; the same structure is then refilled with the
  // destination.
  if (from) {
    inet_pton(AF_INET, from, &address.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error(std::string("cannot bind to ") + from);
  }
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("cannot connect to port " + std::to_string(port));
  return fd;
}

int RloginCall(int port, const std::string& user, const std::string& terminal, const char* from) {
  int fd = ConnectTo(port, from);
  // An empty string, then three more, each ended by a NUL: for user Blade, NUL, bbs, NUL, Blade,
  // NUL, ansi/38400, NUL. The first is built by count because a "\0" literal would make an empty
  // std::string.
  std::string handshake = std::string(1, '\0') + "bbs" + '\0' + user + '\0' + terminal + '\0';
  WriteAll(fd, handshake);
  return fd;
}

bool ClosedByPeer(int fd, std::string& seen) {
  auto deadline = std::chrono::steady_clock::now() + kGuard;
  for (;;) {
    // Worked out anew each round, so a peer that keeps sending cannot stretch the guard: after 12
    // s of output, poll gets at most 18 s more.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd state{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&state, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[4096];
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    // Zero is an orderly close and a negative result an error such as a reset; both count as
    // closed, and `seen` keeps what came before.
    if (n <= 0) return true;
    seen.append(buffer, static_cast<size_t>(n));
  }
}
