/*
 * Finds the nodes that have sockets, asks each for its status line, and prints the calls as a
 * table, or hands one chosen node to AttachToNode. RunWatch parses the arguments and picks between
 * the two. AskNode checks the socket file, connects, checks the peer, and only then lets
 * ReadAnswer read. An answer with neither a status nor a problem means that no call is there, and
 * the callers rely on that difference.
 */
#include "watch/watch.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "base/cli_parse.h"
#include "term/cp437.h"
#include "watch/node_identity.h"
#include "watch/node_socket.h"

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kNotAnswering = "the node does not answer";

// Reads the node's first line; false (with the problem) when none comes.
bool ReadStatusLine(NodeAnswer& answer, std::chrono::steady_clock::time_point deadline) {
  // The size is tested before each read, so the text held stays within 512 + 4096 bytes even when
  // no LF comes.
  std::string line;
  while (line.find('\n') == std::string::npos) {
    if (line.size() > kMaxStatusLine) {
      answer.problem = "the node's answer is no status line";
      return false;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd fd{answer.fd.Get(), POLLIN, 0};
    // The time left is tested before poll, because a negative timeout would make poll wait without
    // limit. Less than a millisecond left rounds down to 0 and counts as too late.
    if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) == 0) {
      answer.problem = kNotAnswering;
      return false;
    }
    char buffer[4096];
    ssize_t n = read(answer.fd.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // The stream has ended or failed: what came so far is judged below, as a line with no LF is no
    // status.
    if (n <= 0) break;
    line.append(buffer, static_cast<size_t>(n));
  }
  size_t end = line.find('\n');
  if (end != std::string::npos) answer.status = ParseStatusLine(line.substr(0, end));
  if (answer.status) {
    // One read may take in the first screen frames as well; they are kept, since the socket will
    // not give them again.
    answer.rest = line.substr(end + 1);
    return true;
  }
  // A refusal says why in one line of its own.
  std::string said = Cp437ToUtf8(line.substr(0, std::min(end, size_t{200})));
  answer.problem = said.empty() ? "the node closed the connection" : said;
  return false;
}

int ListNodes(const fs::path& dataDir) {
  std::vector<NodeStatus> nodes;
  std::string problem;
  std::vector<int> sockets = NodeSockets(dataDir, problem);
  if (!problem.empty()) {
    std::fprintf(stderr, "sandreavers watch: %s\n", problem.c_str());
    return 1;
  }
  bool denied = false;
  for (int node : sockets) {
    NodeAnswer answer = AskNode(dataDir, node);
    if (answer.status) {
      nodes.push_back(*answer.status);
    } else if (!answer.problem.empty()) {
      std::fprintf(stderr, "node %d: %s\n", node, answer.problem.c_str());
      // A denial is known by its text alone, so AskNode must go on reporting it as WatchDenied of
      // this same path.
      denied = denied || answer.problem == WatchDenied(NodeSocketPath(dataDir, node));
    }
  }
  // A node this user may not ask may be in use: "none" would be untrue.
  if (denied) {
    if (!nodes.empty()) std::fputs(NodesInUse(nodes).c_str(), stdout);
    return 1;
  }
  if (nodes.empty()) {
    std::printf("No node is in use in %s.\n", dataDir.c_str());
    return 0;
  }
  std::fputs(NodesInUse(nodes).c_str(), stdout);
  return 0;
}
}  // namespace

NodeAnswer AskNode(const fs::path& dataDir, int node) {
  NodeAnswer answer;
  answer.problem = CheckNodeSocketFile(dataDir, node);
  if (!answer.problem.empty()) return answer;
  fs::path socketPath = NodeSocketPath(dataDir, node);
  // The connect and the status line share the one limit.
  const auto deadline = std::chrono::steady_clock::now() + kAnswerLimit;
  // The connect has a limit of its own, 1000 ms, so even the slowest one leaves about 1500 ms of
  // the 2500 for the status line.
  UniqueFd fd = ConnectToNode(socketPath);
  if (!fd) {
    // A socket nobody listens on was left by a node that was killed.
    if (errno == ETIMEDOUT)
      answer.problem = kNotAnswering;
    else if (errno == EACCES)
      answer.problem = WatchDenied(socketPath);
    else if (errno != ENOENT && errno != ECONNREFUSED)
      answer.problem = socketPath.string() + ": " + std::strerror(errno);
    // For ENOENT and ECONNREFUSED the problem is still empty: the list passes over such a node in
    // silence.
    return answer;
  }
  // Nothing is read from a stranger, nor sent to one.
  answer.problem = CheckNodePeer(dataDir, node, fd.Get());
  if (!answer.problem.empty()) return answer;
  return ReadAnswer(std::move(fd), deadline);
}

NodeAnswer ReadAnswer(UniqueFd fd, std::chrono::steady_clock::time_point deadline) {
  NodeAnswer answer;
  answer.fd = std::move(fd);
  // Closes the connection when there is no status, so an open fd goes only with a status that was
  // read.
  if (!ReadStatusLine(answer, deadline)) answer.fd.Reset();
  return answer;
}

std::vector<int> NodeSockets(const fs::path& dataDir, std::string& problem) {
  std::vector<int> nodes;
  std::error_code error;
  // With an error code given, a folder that cannot be opened throws nothing and leaves the
  // iterator at its end, so the loop below does not run. A missing folder is no problem, just no
  // nodes.
  fs::directory_iterator entries(dataDir / "nodes", error);
  if (error == std::errc::permission_denied)
    problem = WatchDenied(dataDir / "nodes");
  else if (error && error != std::errc::no_such_file_or_directory)
    problem = (dataDir / "nodes").string() + ": " + error.message();
  for (const auto& entry : entries) {
    // Only the names nodes give their sockets: "7.sock", never "07.sock".
    std::string name = entry.path().filename().string();
    int node = 0;
    std::from_chars(name.data(), name.data() + name.size(), node);
    // A name with no leading number leaves node at 0. "07.sock" parses as 7, but the name built
    // from 7 differs from it, so it is passed over.
    if (node > 0 && NodeSocketPath(dataDir, node).filename() == name) nodes.push_back(node);
  }
  // A directory gives its entries in no set order.
  std::sort(nodes.begin(), nodes.end());
  return nodes;
}

std::string NodesInUse(const std::vector<NodeStatus>& nodes) {
  std::string table = "Node  Player                      Minutes  Doing\n";
  for (const NodeStatus& node : nodes) {
    char row[64];
    std::snprintf(row, sizeof row, "%4d  ", node.node);
    std::string player = Cp437ToUtf8(node.player);
    // The names are CP437, one column a byte: pad by the bytes, not UTF-8's.
    std::string pad(node.player.size() < 28 ? 28 - node.player.size() : 1, ' ');
    char minutes[32];
    std::snprintf(minutes, sizeof minutes, "%7d  ", node.minutesLeft);
    table += row + player + pad + minutes + Cp437ToUtf8(node.activity) + "\n";
  }
  return table;
}

int RunWatch(int argc, const char* const* argv) {
  CLI::App app(
      "Lists the calls in progress in a game directory, or shows one node's local screen live "
      "with the sysop's keys (Ctrl-] detaches and leaves the call running).",
      "sandreavers watch");
  fs::path dataDir = ".";
  int node = 0;
  app.add_option("--data-dir", dataDir, "Directory of the game's files")
      ->check(CLI::ExistingDirectory);
  app.add_option("NODE", node, "The node to watch; without it, the nodes in use are listed")
      ->check(CLI::Range(1, 9999));
  if (std::optional<ParseStop> stop = ParseArguments(app, argc, argv)) {
    std::fputs(stop->text.c_str(), stop->status == 0 ? stdout : stderr);
    return stop->status;
  }
  // With the default ".", messages then name the whole path instead of a dot.
  dataDir = fs::absolute(dataDir).lexically_normal();
  // 0 can only mean that no NODE was given, as the range check refuses a typed 0.
  return node == 0 ? ListNodes(dataDir) : AttachToNode(dataDir, node);
}
