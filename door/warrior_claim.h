#pragma once
// One warrior, one node at a time: a call holds a lock on its warrior's
// lock file in nodes/ for as long as it plays, whichever way the call
// came (a BBS's door, the server, any link). A second call for the same
// warrior finds the lock held and learns which node holds it; a node that
// ends in any way, killed included, drops its lock with its last
// descriptor.
//
// The file's name is a hash of the warrior's key, letter case and blanks at
// either end not counting (as for the records), so any name makes a short
// file name of hex digits that no caller can steer onto another warrior's
// file. The lock is an open-file-description write lock on one byte, the
// byte numbered by the holder's node, so the lock itself says the node.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/unique_fd.h"

struct WarriorClaim {
  enum class State { kClaimed, kHeld, kUnusable };
  State state = State::kUnusable;
  UniqueFd fd;                 // holds the claim when claimed
  std::optional<long> heldBy;  // kHeld: the node of the call that holds the warrior
  std::string why;             // kUnusable: what is wrong with the lock file
  explicit operator bool() const { return state == State::kClaimed; }
};

// nodes/warrior-HASH.lock for the warrior's key.
std::filesystem::path WarriorLockPath(const std::filesystem::path& dataDir, std::string_view key);

// Claims the warrior for the call on `node` when no live call holds it;
// never waits. The lock file is made as nodes/N.lock is (door/node_claim.h):
// a link or anything but a regular file there is refused.
WarriorClaim ClaimWarrior(const std::filesystem::path& dataDir, std::string_view key, long node);
