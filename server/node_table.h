#pragma once
// The server's nodes: which of its numbers (N of them from the first) are
// taken, by which process, for which caller. A number free here may still
// be held by another server's node or a BBS's: the claim decides.
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/node_messages.h"
#include "server/peer_address.h"

struct NodeCall {
  int node = 0;
  pid_t pid = -1;
  PeerAddress address;
  std::string name;
  std::string home;  // the BBS's tag as the sysop wrote it, or "direct", for the log
  std::string how;   // "RLogin, ansi", for the log
  std::chrono::steady_clock::time_point started;
  std::unique_ptr<NodeMessages> messages;  // what the node writes to stderr
};

class NodeTable {
 public:
  NodeTable(int first, int nodes) : first_(first), slots_(nodes) {}

  // The numbers no call of this server plays, lowest first.
  std::vector<int> FreeNumbers() const;
  void Start(NodeCall call);
  // Frees the node the process played; nothing when it is none of them.
  std::optional<NodeCall> End(pid_t pid);
  int CountFrom(const PeerAddress& address) const;
  std::vector<pid_t> Pids() const;
  // The calls under way, for reading their messages.
  std::vector<NodeCall*> Calls();
  bool Empty() const { return Pids().empty(); }

 private:
  int first_;
  std::vector<std::optional<NodeCall>> slots_;  // node N at N - first_
};
