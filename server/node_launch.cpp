#include "server/node_launch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include "base/trusted_link.h"
#include "base/unique_fd.h"
#include "door/node_claim.h"

// The node's own directory in nodes/, the call's alone: the server's user's
// and nobody else's, so that nobody can swap the drop file between the
// server writing it and the door reading it (the claim on the number keeps
// every other node out). A link there is followed only when the server's
// user or root made it.
void MakeNodeDirectory(const std::filesystem::path& dir) {
  if (mkdir(dir.c_str(), 0700) == 0) return;
  int error = errno;
  std::string why;
  if (error == EEXIST && !TrustedLink(dir, why)) throw std::runtime_error(why);
  struct stat there {};
  if (error != EEXIST || stat(dir.c_str(), &there) != 0)
    throw std::runtime_error(dir.string() + ": cannot make the directory: " +
                             std::strerror(error != EEXIST ? error : errno));
  if (!S_ISDIR(there.st_mode)) throw std::runtime_error(dir.string() + ": not a directory");
  if (there.st_uid != geteuid())
    throw std::runtime_error(dir.string() + ": belongs to " + UserName(there.st_uid) +
                             ", and a node's directory must be the server's alone");
  if ((there.st_mode & 077) && chmod(dir.c_str(), 0700) != 0)
    throw std::runtime_error(dir.string() +
                             ": cannot make it the server's alone: " + std::strerror(errno));
}

namespace {

std::string Digits(const std::string& speed) {
  bool digits = !speed.empty() && speed.size() <= 9 &&
                speed.find_first_not_of("0123456789") == std::string::npos;
  return digits ? speed : "38400";
}

[[noreturn]] void Fail(const std::string& doing) {
  throw std::runtime_error(doing + ": " + std::strerror(errno));
}

// The node's drop file, made afresh: it is rewritten for every call and of
// no use after one, so it needs neither a flush to disk (which held up every
// other caller) nor a rename over the old one (which starts the disk too).
// A link put in its place is removed, never written through.
void WriteDropFile(const std::filesystem::path& file, const std::string& text) {
  if (unlink(file.c_str()) != 0 && errno != ENOENT) Fail(file.string() + ": cannot remove");
  UniqueFd fd{open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
  if (!fd) Fail(file.string() + ": cannot create");
  if (write(fd.Get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    Fail(file.string() + ": cannot write");
}

// Puts `fd` at `to` in the child, open across the exec.
bool MoveTo(int fd, int to) {
  if (fd == to) return fcntl(fd, F_SETFD, 0) == 0;
  return dup2(fd, to) == to;
}

bool OpenNullAt(int to, int flags) {
  int fd = open("/dev/null", flags);
  if (fd < 0) return false;
  return fd == to || (dup2(fd, to) == to && close(fd) == 0);
}

// The child between fork and exec: only async-signal-safe calls, on what
// the parent made before the fork. stderr goes first, since it may sit
// where the socket goes, and the claim comes from above both; every descriptor of the server is
// close-on-exec, and close_range also drops any it inherited. The signals the server blocks and
// ignores are as a new program has them.
[[noreturn]] void StartDoor(int socket, int claim, int stderrFd, char* const argv[]) {
  sigset_t none;
  sigemptyset(&none);
  bool ready = MoveTo(stderrFd, 2) && MoveTo(socket, kNodeSocketFd) &&
               MoveTo(claim, kHandedClaimFd) && OpenNullAt(0, O_RDONLY) &&
               OpenNullAt(1, O_WRONLY) && close_range(kHandedClaimFd + 1, ~0U, 0) == 0 &&
               setsid() >= 0;
  if (ready) {
    for (int signal : {SIGPIPE, SIGHUP, SIGTERM, SIGINT, SIGCHLD}) std::signal(signal, SIG_DFL);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve("/proc/self/exe", argv, environ);
  }
  constexpr std::string_view kServer = "ERROR: the door could not be started\n";
  [[maybe_unused]] ssize_t ignored =
      write(kNodeSocketFd, kCannotStartLine.data(), kCannotStartLine.size());
  ignored = write(2, kServer.data(), kServer.size());
  _exit(127);
}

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
      "--data-dir", start.dataDir.string(), start.telnet ? "--telnet" : "--no-telnet",
      // The server hands the node its caller's own connection, which the
      // door hangs up itself, wherever the caller comes from.
      "--no-relay"};
  if (!start.home.empty()) args.insert(args.end(), {"--bbs-tag", start.home});
  std::string_view encoding = EncodingOption(start.encoding);
  if (!encoding.empty()) args.emplace_back(encoding);
  return args;
}

LaunchedNode LaunchNode(const NodeStart& start, const char* argv0) {
  WriteDropFile(NodeDirectory(start.dataDir, start.node) / "DOOR32.SYS", NodeDoor32Sys(start));
  // Above every descriptor the child moves into place, so none lands on it.
  UniqueFd claim{fcntl(start.claim, F_DUPFD_CLOEXEC, kHandedClaimFd + 1)};
  if (!claim) Fail("the node's claim");

  // The door gets the socket as a BBS hands it over: blocking.
  int flags = fcntl(start.socket, F_GETFL);
  if (flags >= 0) fcntl(start.socket, F_SETFL, flags & ~O_NONBLOCK);
  std::vector<std::string> args = NodeArguments(start);
  std::vector<char*> argv{const_cast<char*>(argv0)};
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) Fail("a pipe for the node's messages");
  UniqueFd messages{ends[0]}, doorsEnd{ends[1]};
  // A fork, not posix_spawn: its vfork would hold the server (and every
  // other caller) until the door's exec is done.
  LaunchedNode node;
  node.pid = fork();
  if (node.pid == 0) StartDoor(start.socket, claim.Get(), doorsEnd.Get(), argv.data());
  doorsEnd.Reset();
  if (node.pid < 0) Fail("starting the door");
  fcntl(messages.Get(), F_SETFL, O_NONBLOCK);
  node.messages = std::move(messages);
  return node;
}
