#pragma once
// A node's local screen on a Unix socket, nodes/N.sock in the game
// directory, for the sysop's watchers: only the door's own user (and root)
// may connect, and the socket goes when the node does.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "base/unique_fd.h"
#include "door/nodes_directory.h"

std::filesystem::path NodeSocketPath(const std::filesystem::path& dataDir, int node);

class NodeSocket {
 public:
  // Listens on nodes/N.sock, for a node that holds the claim on number N
  // (door/node_claim.h): no running node listens there, so a socket there
  // is replaced; anything else is left alone. Nothing (and the reason)
  // when there can be no socket.
  static std::unique_ptr<NodeSocket> Open(const std::filesystem::path& dataDir, int node,
                                          std::string& why);
  ~NodeSocket();
  NodeSocket(const NodeSocket&) = delete;
  NodeSocket& operator=(const NodeSocket&) = delete;

  int Fd() const { return fd_.Get(); }
  const std::filesystem::path& Path() const { return path_; }
  // The next peer waiting to connect, when it runs as the door's user or
  // root (anyone else is told so and closed); none when none is waiting.
  UniqueFd AcceptWatcher();

 private:
  NodeSocket(UniqueFd fd, std::filesystem::path path, dev_t dev, ino_t ino);
  UniqueFd fd_;
  std::filesystem::path path_;
  dev_t dev_;  // which file is ours, so that only ours is removed
  ino_t ino_;
};

// A node takes a connection at once; one whose queue stays full this long
// (stopped, or busy in the sysop's shell) is not answering.
inline constexpr std::chrono::milliseconds kConnectLimit{1000};

// Connects to a node's socket, waiting at most kConnectLimit; the
// connection (a blocking one), or none with errno set: ETIMEDOUT when the
// node does not answer in time.
UniqueFd ConnectToNode(const std::filesystem::path& path);
