#include "door/nodes_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/text.h"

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
  mode_t mode = game.st_mode & 07775;
  if (mkdir(nodes.c_str(), 0700) == 0) {
    // Its group and mode, as every file of the game directory keeps them.
    (void)!chown(nodes.c_str(), static_cast<uid_t>(-1), game.st_gid);
    chmod(nodes.c_str(), mode);
  } else if (errno != EEXIST) {
    why = Reason(nodes, "cannot make the directory");
    return false;
  }
  struct stat there {};
  if (lstat(nodes.c_str(), &there) != 0) {
    why = Reason(nodes, "cannot look at it");
    return false;
  }
  if (!S_ISDIR(there.st_mode)) {
    why = nodes.string() + ": not a directory (a link or a file is there)";
    return false;
  }
  if ((there.st_mode & S_IWOTH) && !(there.st_mode & S_ISVTX)) {
    why = nodes.string() + ": anyone may write there, so anyone could stand in for a node";
    return false;
  }
  return true;
}
