#pragma once
// `sandreavers watch --data-dir DIR [NODE]`: the sysop's view of the nodes.
// Without NODE it lists the calls in progress; with NODE it shows that
// node's local screen live in this terminal and types the sysop's keys
// there, until Ctrl-] detaches (the call goes on) or the call ends.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/unique_fd.h"
#include "watch/watch_protocol.h"

// argv[0] is "watch". Returns the program's exit status.
int RunWatch(int argc, const char* const* argv);

// A node's socket connected and its status line read: what the node says
// of its call, or why there is nothing to say (no call there, a refusal,
// something there that is not the node).
struct NodeAnswer {
  UniqueFd fd;  // the connection, open when status is set
  std::optional<NodeStatus> status;
  std::string rest;  // what came after the status line: the screen's first frames
  std::string problem;
};
// Asks node N, once its socket file and the process that answers there
// are known to be the node's (watch/node_identity.h).
NodeAnswer AskNode(const std::filesystem::path& dataDir, int node);
// A node answers at once; one that has not taken the connection and sent
// its status line within this is stuck or busy, and the sysop's watch or
// list says so within three seconds.
inline constexpr std::chrono::milliseconds kAnswerLimit{2500};
// Reads the status line from a connection to a node, until `deadline`.
NodeAnswer ReadAnswer(UniqueFd fd, std::chrono::steady_clock::time_point deadline =
                                       std::chrono::steady_clock::now() + kAnswerLimit);

// The numbers of the node sockets in nodes/, in order; `problem` says why
// the folder cannot be read, when it is there but cannot.
std::vector<int> NodeSockets(const std::filesystem::path& dataDir, std::string& problem);

// The calls in progress as a table for the terminal.
std::string NodesInUse(const std::vector<NodeStatus>& nodes);

// Shows the node's screen in this terminal until the sysop detaches or the
// call ends; the exit status.
int AttachToNode(const std::filesystem::path& dataDir, int node);
