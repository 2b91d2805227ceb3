#include "app/node_launch.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include "door/node_socket.h"
#include "game/atomic_file.h"

namespace {

// The node's own directory in nodes/: the umask's mode, and the group that
// a set-group-ID nodes/ hands down. A link there is refused, as nodes/
// itself refuses one: the server writes only inside the game directory.
void MakeNodeDirectory(const std::filesystem::path& dir) {
  if (mkdir(dir.c_str(), 0777) == 0) return;
  int error = errno;
  struct stat there {};
  if (error == EEXIST && lstat(dir.c_str(), &there) == 0 && S_ISDIR(there.st_mode)) return;
  throw std::runtime_error(
      dir.string() + (error == EEXIST
                          ? ": not a directory (a link or a file is there)"
                          : ": cannot make the directory: " + std::string(std::strerror(error))));
}

std::string Digits(const std::string& speed) {
  bool digits = !speed.empty() && speed.size() <= 9 &&
                speed.find_first_not_of("0123456789") == std::string::npos;
  return digits ? speed : "38400";
}

void Check(int error, const char* doing) {
  if (error != 0) throw std::runtime_error(std::string(doing) + ": " + std::strerror(error));
}

// The descriptors and signals of the child, as LaunchNode says.
struct SpawnSetup {
  SpawnSetup(int socket, int stderrFd) {
    Check(posix_spawn_file_actions_init(&actions), "posix_spawn_file_actions_init");
    Check(posix_spawnattr_init(&attributes), "posix_spawnattr_init");
    // stderr first: it may sit where the socket goes. Every descriptor of
    // the server is close-on-exec; closefrom also drops any it inherited.
    posix_spawn_file_actions_adddup2(&actions, stderrFd, 2);
    posix_spawn_file_actions_adddup2(&actions, socket, kNodeSocketFd);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, kNodeSocketFd + 1);
    // The server blocks the signals it reads and ignores SIGPIPE.
    sigset_t none, server;
    sigemptyset(&none);
    sigemptyset(&server);
    for (int signal : {SIGPIPE, SIGHUP, SIGTERM, SIGINT, SIGCHLD}) sigaddset(&server, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &server);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
};

}  // namespace

std::string NodeDoor32Sys(const NodeStart& start) {
  const std::string lines[] = {
      "2",                                 // comm type: telnet (a socket)
      std::to_string(kNodeSocketFd),       // its handle
      Digits(start.speed),                 // baud rate
      "SANDREAVERS " SANDREAVERS_VERSION,  // the BBS software
      "1",                                 // user record
      start.name,                          // real name
      start.name,                          // handle
      "10",                                // security level
      std::to_string(start.minutes),       // minutes left
      "1",                                 // emulation: ANSI
      std::to_string(start.node),          // node
  };
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::filesystem::path NodeDirectory(const std::filesystem::path& dataDir, int node) {
  return dataDir / "nodes" / std::to_string(node);
}

std::vector<std::string> NodeArguments(const NodeStart& start) {
  std::vector<std::string> args{
      "--dropfile", (NodeDirectory(start.dataDir, start.node) / "DOOR32.SYS").string(),
      "--data-dir", start.dataDir.string(), start.telnet ? "--telnet" : "--no-telnet"};
  std::string_view encoding = EncodingOption(start.encoding);
  if (!encoding.empty()) args.emplace_back(encoding);
  return args;
}

LaunchedNode LaunchNode(const NodeStart& start, const char* argv0) {
  std::string why;
  if (!MakeNodesDirectory(start.dataDir, why)) throw std::runtime_error(why);
  std::filesystem::path dir = NodeDirectory(start.dataDir, start.node);
  MakeNodeDirectory(dir);
  ReplaceFile(dir / "DOOR32.SYS", NodeDoor32Sys(start));

  // The door gets the socket as a BBS hands it over: blocking.
  int flags = fcntl(start.socket, F_GETFL);
  if (flags >= 0) fcntl(start.socket, F_SETFL, flags & ~O_NONBLOCK);
  std::vector<std::string> args = NodeArguments(start);
  std::vector<char*> argv{const_cast<char*>(argv0)};
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int messages[2];
  if (pipe2(messages, O_CLOEXEC) != 0) Check(errno, "a pipe for the node's messages");
  LaunchedNode node;
  int error;
  {
    SpawnSetup setup(start.socket, messages[1]);
    error = posix_spawn(&node.pid, "/proc/self/exe", &setup.actions, &setup.attributes, argv.data(),
                        environ);
  }
  close(messages[1]);
  if (error != 0) close(messages[0]);
  Check(error, "starting the door");
  fcntl(messages[0], F_SETFL, O_NONBLOCK);
  node.messages = messages[0];
  return node;
}
