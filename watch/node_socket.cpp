#include "watch/node_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kRefusal = "refused: only the node's own user or root may watch\n";

std::string Reason(const fs::path& path, const char* doing) {
  return path.string() + ": " + doing + ": " + std::strerror(errno);
}

// The address of a socket file. A path too long for one names the file
// through its directory's descriptor instead (`dirFd`, held by the caller).
std::optional<sockaddr_un> AddressOf(const fs::path& path, int dirFd) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string name = path.string();
  if (name.size() >= sizeof address.sun_path) {
    if (dirFd < 0) return std::nullopt;
    name = "/proc/self/fd/" + std::to_string(dirFd) + "/" + path.filename().string();
    if (name.size() >= sizeof address.sun_path) return std::nullopt;
  }
  std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
  return address;
}

// How often a connect refused for a full queue is tried again.
constexpr std::chrono::milliseconds kFullQueueRetry{10};

// Waits until the socket's connect is done or `deadline`; 0, or the errno
// of the failure.
int AwaitConnected(int fd, std::chrono::steady_clock::time_point deadline) {
  while (true) {
    auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return ETIMEDOUT;
    pollfd writable{fd, POLLOUT, 0};
    int ready = poll(&writable, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) return errno;
    if (ready <= 0) continue;
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
    return error;
  }
}

// A listener that is not accepting (its process stopped or busy) fills its
// queue, and a Unix socket then refuses a connect that does not wait with
// EAGAIN instead of one in progress: it is tried again until the deadline.
UniqueFd ConnectAt(const fs::path& path, int dirFd) {
  auto address = AddressOf(path, dirFd);
  if (!address) {
    errno = ENAMETOOLONG;
    return {};
  }
  UniqueFd fd{socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)};
  if (!fd) return fd;
  const auto deadline = std::chrono::steady_clock::now() + kConnectLimit;
  while (connect(fd.Get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    int error = errno == EINPROGRESS ? AwaitConnected(fd.Get(), deadline) : errno;
    if (error == 0) break;
    auto left = deadline - std::chrono::steady_clock::now();
    if (error == EAGAIN && left > left.zero()) {
      std::this_thread::sleep_for(std::min<decltype(left)>(left, kFullQueueRetry));
      continue;
    }
    errno = error == EAGAIN ? ETIMEDOUT : error;
    return {};
  }
  fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// What stands at nodes/N.sock decides whether this node may listen there.
bool ClearTheWay(int dirFd, const fs::path& path, std::string& why) {
  struct stat there {};
  std::string name = path.filename().string();
  if (fstatat(dirFd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return true;
    why = Reason(path, "cannot look at it");
    return false;
  }
  if (!S_ISSOCK(there.st_mode)) {
    why = path.string() + ": something other than a node's socket is there; it is left alone";
    return false;
  }
  // This node holds the claim on the number, so no node listens there: the
  // socket is a killed node's, or a stranger's. It is never tried (a
  // stranger's that takes no connections would hold the door in connect).
  if (unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT) {
    why = Reason(path, "cannot remove the socket left there");
    return false;
  }
  return true;
}
}  // namespace

fs::path NodeSocketPath(const fs::path& dataDir, int node) {
  return dataDir / "nodes" / (std::to_string(node) + ".sock");
}

std::unique_ptr<NodeSocket> NodeSocket::Open(const fs::path& dataDir, int node, std::string& why) {
  if (!MakeNodesDirectory(dataDir, why)) return nullptr;
  fs::path path = NodeSocketPath(dataDir, node);
  UniqueFd dir{open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (!dir) {
    why = Reason(path.parent_path(), "cannot open the directory");
    return nullptr;
  }
  if (!ClearTheWay(dir.Get(), path, why)) return nullptr;
  auto address = AddressOf(path, dir.Get());
  UniqueFd fd{socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)};
  if (!address || !fd) {
    why = address ? Reason(path, "cannot make a socket") : path.string() + ": the path is too long";
    return nullptr;
  }
  // Owner-only from the moment it exists.
  mode_t mask = umask(0177);
  int bound = bind(fd.Get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
  umask(mask);
  struct stat made {};
  std::string name = path.filename().string();
  if (bound != 0 || fstatat(dir.Get(), name.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0 ||
      listen(fd.Get(), 8) != 0) {
    why = Reason(path, "cannot listen there");
    if (bound == 0) unlinkat(dir.Get(), name.c_str(), 0);
    return nullptr;
  }
  return std::unique_ptr<NodeSocket>(new NodeSocket(std::move(fd), path, made.st_dev, made.st_ino));
}

NodeSocket::NodeSocket(UniqueFd fd, fs::path path, dev_t dev, ino_t ino)
    : fd_(std::move(fd)), path_(std::move(path)), dev_(dev), ino_(ino) {}

NodeSocket::~NodeSocket() {
  fd_.Reset();
  struct stat there {};
  if (lstat(path_.c_str(), &there) == 0 && there.st_dev == dev_ && there.st_ino == ino_)
    unlink(path_.c_str());
}

UniqueFd NodeSocket::AcceptWatcher() {
  while (true) {
    UniqueFd peer{accept4(fd_.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)};
    if (!peer) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return peer;
    }
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(peer.Get(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
        (credentials.uid == geteuid() || credentials.uid == 0))
      return peer;
    (void)!send(peer.Get(), kRefusal.data(), kRefusal.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  }
}

UniqueFd ConnectToNode(const fs::path& path) {
  UniqueFd dir{open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
  return ConnectAt(path, dir.Get());
}
