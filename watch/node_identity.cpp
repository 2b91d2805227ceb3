/*
 * Tells a node's real socket from another process's by who owns the file and who answers on it.
 * The file check needs only the path, while the peer check needs a connection already made. Both
 * accept the same users, and both return the first failure as a sentence for the sysop.
 */
#include "watch/node_identity.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "base/trusted_link.h"
#include "door/node_claim.h"
#include "watch/node_socket.h"

namespace fs = std::filesystem;

namespace {

// How the sysop names the socket: inside the game directory.
std::string ShortName(int node) {
  return "nodes/" + NodeSocketPath("", node).filename().string();
}

// Those a node may run as: whoever watches (the door's user, as the README
// has it), the game directory's owner (a server's user), and root.
bool MayRunANode(uid_t uid, const fs::path& dataDir) {
  struct stat game {};
  // The directory is looked up only for a user who is neither root nor the watcher; if that fails,
  // the answer is no.
  return uid == 0 || uid == geteuid() || (stat(dataDir.c_str(), &game) == 0 && uid == game.st_uid);
}

}  // namespace

std::string CheckNodeSocketFile(const fs::path& dataDir, int node) {
  fs::path path = NodeSocketPath(dataDir, node);
  std::string why;
  // Comes before stat, which follows links and would report the target's type and owner.
  if (!TrustedLink(path, why)) return why + "; not a node";
  struct stat socket {};
  if (stat(path.c_str(), &socket) != 0)
    return errno == EACCES ? WatchDenied(path) : "";  // no file: no call there
  if (!S_ISSOCK(socket.st_mode)) return ShortName(node) + " is no socket; not a node";
  if (!MayRunANode(socket.st_uid, dataDir))
    return ShortName(node) + " belongs to " + UserName(socket.st_uid) + "; not a node";
  return "";
}

std::string CheckNodePeer(const fs::path& dataDir, int node, int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  // The kernel supplies these credentials, so the other end cannot simply claim them in what it
  // sends.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
    return ShortName(node) + ": cannot tell who answers: " + std::strerror(errno);
  if (!MayRunANode(peer.uid, dataDir))
    return ShortName(node) + " is answered by " + UserName(peer.uid) + "; not a node";
  std::optional<pid_t> holder = NodeHolder(dataDir, node);
  // The right user is not enough: another process of that user could be listening, so the pid must
  // match the claim's holder too.
  if (!holder || *holder != peer.pid)
    return ShortName(node) + " is answered by process " + std::to_string(peer.pid) +
           (holder ? ", but node " + std::to_string(node) + " is process " + std::to_string(*holder)
                   : ", but no call holds node " + std::to_string(node)) +
           "; not a node";
  return "";
}

std::string WatchDenied(const fs::path& path) {
  struct stat owner {};
  // Climbs until lstat succeeds: if nodes/ cannot be searched, 1.sock fails and the owner of
  // nodes/ is named.
  fs::path seen = path;
  while (lstat(seen.c_str(), &owner) != 0 && seen.has_relative_path()) seen = seen.parent_path();
  return path.string() + ": permission denied: watch as the door's user, e.g. sudo -u " +
         UserName(owner.st_uid);
}
