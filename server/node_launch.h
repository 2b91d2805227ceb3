#pragma once
// Starting one node: its directory under the game directory's nodes/, a
// DOOR32.SYS for the call, and the door itself (this very program, never a
// shell) as a child on the caller's socket.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/unique_fd.h"
#include "server/terminal_encoding.h"

struct NodeStart {
  int node = 0;
  int socket = -1;    // the caller's connection (the server's descriptor)
  std::string name;   // made safe
  std::string home;   // the tag the caller's warrior is kept under; empty for plain names
  std::string speed;  // from the caller's handshake, perhaps empty
  int minutes = 60;
  bool telnet = false;  // the node speaks telnet on the line (else plain bytes)
  CallerEncoding encoding = CallerEncoding::kCp437;
  std::filesystem::path dataDir;
  int claim = -1;  // the server's descriptor of the claim on the number (door/node_claim.h)
};

// The descriptor the caller's socket has in the node's process.
inline constexpr int kNodeSocketFd = 3;

// What a caller whose node cannot start is told.
inline constexpr std::string_view kCannotStartLine =
    "The game cannot start just now; please call again later.\r\n";

// The node's drop file: comm type 2 with the socket's handle, the caller as
// both real name and handle, the minutes and the node's number.
std::string NodeDoor32Sys(const NodeStart& start);
// The node's directory, nodes/N under the game directory.
std::filesystem::path NodeDirectory(const std::filesystem::path& dataDir, int node);
// Makes the node's directory, or makes sure the one there is the server's
// user's alone (mode 700); throws std::runtime_error naming what is wrong.
// A server makes it while it holds the claim on the number.
void MakeNodeDirectory(const std::filesystem::path& dir);
// The door's command line for the node (after the program's name).
std::vector<std::string> NodeArguments(const NodeStart& start);

struct LaunchedNode {
  pid_t pid = -1;
  UniqueFd messages;  // the read end of the node's stderr (non-blocking)
};

// Writes the drop file in the node's directory (made by MakeNodeDirectory)
// and starts the door. The child has the socket, the claim on its number,
// /dev/null as its input and output, a pipe to the server as its stderr
// and nothing else; it runs in a session of its own
// with the signals as a new program has them. Throws std::runtime_error
// naming what failed.
LaunchedNode LaunchNode(const NodeStart& start, const char* argv0);
