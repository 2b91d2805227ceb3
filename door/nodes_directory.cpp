#include "door/nodes_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/text.h"
#include "base/trusted_link.h"

namespace fs = std::filesystem;

namespace {
constexpr int kMostNodes = 9999;

std::string Reason(const fs::path& path, const char* doing) {
  return path.string() + ": " + doing + ": " + std::strerror(errno);
}
}  // namespace

int NodeNumber(const DoorSession& session) {
  int32_t node = ParseNumber(session.nodeText);
  return node >= 1 && node <= kMostNodes ? node : 1;
}

bool MakeNodesDirectory(const fs::path& dataDir, std::string& why) {
  fs::path nodes = dataDir / "nodes";
  struct stat game {};
  if (stat(dataDir.c_str(), &game) != 0) {
    why = Reason(dataDir, "cannot look at the game directory");
    return false;
  }
  // The game directory's group and its bits for the owner and the group;
  // none for others, who have no business with any node.
  mode_t mode = game.st_mode & 02770;
  if (mkdir(nodes.c_str(), 0700) == 0) {
    (void)!chown(nodes.c_str(), static_cast<uid_t>(-1), game.st_gid);
    chmod(nodes.c_str(), mode);
  } else if (errno != EEXIST) {
    why = Reason(nodes, "cannot make the directory");
    return false;
  }
  if (!TrustedLink(nodes, why)) return false;
  struct stat there {};
  if (stat(nodes.c_str(), &there) != 0) {
    why = Reason(nodes, "cannot look at it");
    return false;
  }
  if (!S_ISDIR(there.st_mode)) {
    why = nodes.string() + ": not a directory";
    return false;
  }
  // One made before others lost their bits loses them now, when it is ours.
  if ((there.st_mode & S_IRWXO) && there.st_uid == geteuid() &&
      chmod(nodes.c_str(), there.st_mode & 07770) == 0)
    there.st_mode &= 07770;
  if ((there.st_mode & S_IWOTH) && !(there.st_mode & S_ISVTX)) {
    why = nodes.string() + ": anyone may write there, so anyone could stand in for a node";
    return false;
  }
  return true;
}
