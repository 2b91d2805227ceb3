#pragma once
// Whether what answers at nodes/N.sock is node N: another account of the
// game's group can put a listening socket there, and a watcher that took it
// for the node would show its screen as the player's and hand it the
// sysop's keys. Each check is empty when it passes, or says what is there
// instead ("nodes/2.sock belongs to mallory; not a node").
#include <filesystem>
#include <string>

// The socket file: no link but the watcher's user's or root's, and owned by
// the watcher's user, the game directory's owner or root.
std::string CheckNodeSocketFile(const std::filesystem::path& dataDir, int node);

// The process at the other end of `fd`, connected to nodes/N.sock: of one
// of those users, and the process that holds the claim on node N.
std::string CheckNodePeer(const std::filesystem::path& dataDir, int node, int fd);

// A watcher that may not look at `path` (a node's socket, or nodes/):
// "/bbs/game/nodes/1.sock: permission denied: watch as the door's user,
// e.g. sudo -u bbs", naming the owner of the nearest part it can see.
std::string WatchDenied(const std::filesystem::path& path);
