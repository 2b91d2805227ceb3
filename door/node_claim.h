#pragma once
// A node's claim on its number: a lock on nodes/N.lock in the game
// directory for the life of the call, which every door and every server
// respects. Nobody waits for it: a server takes the next number, and a
// door started on a number a live call holds says so and ends.
//
// The claim is a write lock on the file's first byte, held by an open file
// description, so that a server can take it and hand it to its node across
// fork and exec (on descriptor kHandedClaimFd). The node also locks the
// second byte as a process: that lock names the process that plays the
// node, so `watch` can tell the real node from a stranger's socket.
//
// The file is opened for writing, so only those who may write it can lock
// it: its owner and the game directory's group (it gets no bit for others).
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "base/unique_fd.h"

// Where a server's node finds the claim the server took for it.
inline constexpr int kHandedClaimFd = 4;

// A lock file in nodes/ (made there when missing, which makes nodes/ too),
// open for writing: a regular file with the game directory's group and no
// bit for others. None, with the reason, when it cannot be had so.
UniqueFd OpenNodesLockFile(const std::filesystem::path& dataDir, const std::string& name,
                           std::string& why);

std::filesystem::path NodeLockPath(const std::filesystem::path& dataDir, int node);

struct NodeClaim {
  enum class State { kClaimed, kHeld, kUnusable };
  State state = State::kUnusable;
  UniqueFd fd;      // holds the claim when claimed
  std::string why;  // when not claimed: who holds it, or what is wrong with the file
  explicit operator bool() const { return state == State::kClaimed; }
};

// Claims the number when nobody holds it; never waits.
NodeClaim ClaimNode(const std::filesystem::path& dataDir, int node);

// The door's claim: the one its server handed over on kHandedClaimFd when
// that is this node's lock file, else a claim of its own. Either way the
// door then marks itself as the claim's process, and the descriptor is kept
// from the door's children.
NodeClaim ClaimNodeForCall(const std::filesystem::path& dataDir, int node);

// Whether a call holds the node's number.
bool NodeHeld(const std::filesystem::path& dataDir, int node);

// The process that plays the node, as its mark on nodes/N.lock says;
// nothing when no node marks it.
std::optional<pid_t> NodeHolder(const std::filesystem::path& dataDir, int node);
