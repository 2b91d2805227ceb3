#include "door/node_claim.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/trusted_link.h"
#include "door/nodes_directory.h"

namespace fs = std::filesystem;

namespace {

// The claim's byte and the byte that names the node's process.
constexpr off_t kClaimByte = 0;
constexpr off_t kHolderByte = 1;

struct flock Byte(short type, off_t at) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = at;
  lock.l_len = 1;
  return lock;
}

// Made with the game directory's group and no bit for others; a file of
// another user that others may open is not used, since anyone could hold it.
std::string FitForLocking(int fd, const fs::path& dataDir) {
  struct stat file {
  }, game{};
  if (fstat(fd, &file) != 0) return std::strerror(errno);
  if (!S_ISREG(file.st_mode)) return "not a regular file";
  if (file.st_uid == geteuid()) {
    if (stat(dataDir.c_str(), &game) == 0 && file.st_gid != game.st_gid)
      (void)!fchown(fd, static_cast<uid_t>(-1), game.st_gid);
    if ((file.st_mode & 07777) != 0660) fchmod(fd, 0660);
    return "";
  }
  if (file.st_mode & S_IRWXO)
    return "others may open it (and so hold the node); its owner, " + UserName(file.st_uid) +
           ", should make it mode 660";
  return "";
}

// The claim on `fd`'s file description, if nobody else has it.
NodeClaim Lock(UniqueFd fd, const fs::path& path) {
  struct flock claim = Byte(F_WRLCK, kClaimByte);
  int result;
  do result = fcntl(fd.Get(), F_OFD_SETLK, &claim);
  while (result < 0 && errno == EINTR);
  NodeClaim taken;
  if (result == 0) {
    taken.state = NodeClaim::State::kClaimed;
    taken.fd = std::move(fd);
  } else if (errno == EAGAIN || errno == EACCES) {
    taken.state = NodeClaim::State::kHeld;
    taken.why = path.string() + ": another call holds this node";
  } else {
    taken.why = path.string() + ": cannot lock it: " + std::strerror(errno);
  }
  return taken;
}

bool SameFile(int fd, const fs::path& path) {
  struct stat held {
  }, there{};
  return fstat(fd, &held) == 0 && lstat(path.c_str(), &there) == 0 && held.st_dev == there.st_dev &&
         held.st_ino == there.st_ino;
}

}  // namespace

fs::path NodeLockPath(const fs::path& dataDir, int node) {
  return dataDir / "nodes" / (std::to_string(node) + ".lock");
}

UniqueFd OpenNodesLockFile(const fs::path& dataDir, const std::string& name, std::string& why) {
  if (!MakeNodesDirectory(dataDir, why)) return {};
  fs::path path = dataDir / "nodes" / name;
  UniqueFd fd{open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0660)};
  std::string problem = !fd ? (errno == ELOOP ? "a link is there" : std::strerror(errno))
                            : FitForLocking(fd.Get(), dataDir);
  if (problem.empty()) return fd;
  why = path.string() + ": " + problem;
  return {};
}

NodeClaim ClaimNode(const fs::path& dataDir, int node) {
  NodeClaim unusable;
  UniqueFd fd = OpenNodesLockFile(dataDir, NodeLockPath(dataDir, node).filename(), unusable.why);
  if (!fd) return unusable;
  NodeClaim claim = Lock(std::move(fd), NodeLockPath(dataDir, node));
  if (claim.state == NodeClaim::State::kHeld)
    if (std::optional<pid_t> holder = NodeHolder(dataDir, node))
      claim.why += " (process " + std::to_string(*holder) + ")";
  return claim;
}

NodeClaim ClaimNodeForCall(const fs::path& dataDir, int node) {
  fs::path path = NodeLockPath(dataDir, node);
  NodeClaim claim;
  if (fcntl(kHandedClaimFd, F_GETFD) >= 0 && SameFile(kHandedClaimFd, path)) {
    fcntl(kHandedClaimFd, F_SETFD, FD_CLOEXEC);
    claim = Lock(UniqueFd{kHandedClaimFd}, path);
  } else {
    claim = ClaimNode(dataDir, node);
  }
  if (!claim) return claim;
  // Without the mark the node plays on, but unwatched: watch takes no
  // socket for a node whose process it cannot tell.
  struct flock mark = Byte(F_WRLCK, kHolderByte);
  (void)fcntl(claim.fd.Get(), F_SETLK, &mark);
  return claim;
}

namespace {
// Who holds the byte, as `query` (F_GETLK or F_OFD_GETLK) sees it; nothing
// when nobody does or the file is not there.
std::optional<struct flock> LockOn(const fs::path& dataDir, int node, off_t byte, int query) {
  UniqueFd fd{
      open(NodeLockPath(dataDir, node).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
  struct flock lock = Byte(F_WRLCK, byte);
  if (!fd || fcntl(fd.Get(), query, &lock) != 0 || lock.l_type == F_UNLCK) return std::nullopt;
  return lock;
}
}  // namespace

bool NodeHeld(const fs::path& dataDir, int node) {
  return LockOn(dataDir, node, kClaimByte, F_OFD_GETLK).has_value();
}

std::optional<pid_t> NodeHolder(const fs::path& dataDir, int node) {
  std::optional<struct flock> mark = LockOn(dataDir, node, kHolderByte, F_GETLK);
  if (!mark || mark->l_pid <= 0) return std::nullopt;
  return mark->l_pid;
}
