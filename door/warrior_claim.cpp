#include "door/warrior_claim.h"

#include <fcntl.h>
#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/text.h"
#include "door/node_claim.h"

namespace fs = std::filesystem;

namespace {

// Node numbers run 0..9999 (local play is node 0); a holder's byte is its
// number, so one query over them all finds it.
constexpr off_t kNodeBytes = 10000;

std::string LockFileName(std::string_view key) {
  size_t first = key.find_first_not_of(' ');
  key = first == std::string_view::npos ? std::string_view{}
                                        : key.substr(first, key.find_last_not_of(' ') - first + 1);
  std::string folded = UpperCase(key);
  unsigned char hash[16];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(folded.data()),
                     folded.size(), nullptr, 0);
  char hex[2 * sizeof hash + 1];
  sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
  return std::string("warrior-") + hex + ".lock";
}

struct flock Bytes(short type, off_t start, off_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  return lock;
}

}  // namespace

fs::path WarriorLockPath(const fs::path& dataDir, std::string_view key) {
  return dataDir / "nodes" / LockFileName(key);
}

WarriorClaim ClaimWarrior(const fs::path& dataDir, std::string_view key, long node) {
  WarriorClaim claim;
  UniqueFd fd = OpenNodesLockFile(dataDir, LockFileName(key), claim.why);
  if (!fd) return claim;
  // The whole range first: a call on another node holds a byte of it.
  struct flock all = Bytes(F_WRLCK, 0, kNodeBytes);
  if (fcntl(fd.Get(), F_OFD_GETLK, &all) != 0) {
    claim.why = WarriorLockPath(dataDir, key).string() + ": " + std::strerror(errno);
    return claim;
  }
  if (all.l_type != F_UNLCK) {
    claim.state = WarriorClaim::State::kHeld;
    claim.heldBy = static_cast<long>(all.l_start);
    return claim;
  }
  struct flock mine = Bytes(F_WRLCK, 0, kNodeBytes);
  int result;
  do result = fcntl(fd.Get(), F_OFD_SETLK, &mine);
  while (result < 0 && errno == EINTR);
  if (result != 0) {
    // Another call took it between the query and the lock.
    claim.state = WarriorClaim::State::kHeld;
    struct flock held = Bytes(F_WRLCK, 0, kNodeBytes);
    if (fcntl(fd.Get(), F_OFD_GETLK, &held) == 0 && held.l_type != F_UNLCK)
      claim.heldBy = static_cast<long>(held.l_start);
    return claim;
  }
  // The whole range keeps every other call out while this one narrows its
  // lock to its own node's byte: a lock on a sub-range of one's own never
  // leaves a gap another description could take.
  struct flock below = Bytes(F_UNLCK, 0, std::clamp<long>(node, 0, kNodeBytes - 1));
  struct flock above = Bytes(F_UNLCK, std::clamp<long>(node, 0, kNodeBytes - 1) + 1, 0);
  if (below.l_len > 0) (void)fcntl(fd.Get(), F_OFD_SETLK, &below);
  (void)fcntl(fd.Get(), F_OFD_SETLK, &above);
  claim.state = WarriorClaim::State::kClaimed;
  claim.fd = std::move(fd);
  return claim;
}
