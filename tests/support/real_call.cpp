/*
 * Runs a real program as a child process and supplies what it talks to: a game directory,
 * pseudo-terminals, loopback sockets and pipes. The child gets its descriptors before it executes
 * the program, and its owner later collects its status once and keeps it. The test's side reads
 * into a string that only grows and looks for each answer from an offset into it. Reads run
 * against a deadline, so a silent peer ends them with false rather than a hang.
 */
#include "support/real_call.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "support/exec_environment.h"
#include "support/game_directory.h"

namespace fs = std::filesystem;

namespace {

// Far beyond anything a working call needs; it only keeps a broken one from
// hanging the test run.
constexpr auto kGuard = std::chrono::seconds(30);

}  // namespace

GameDirectory::GameDirectory() : path(MakeGameDirectory()) {}

GameDirectory::~GameDirectory() {
  std::error_code ignored;
  // The error code form does not throw for a file system error, which a destructor must not let
  // out.
  fs::remove_all(path, ignored);
}

void GameDirectory::Write(const char* name, const std::string& text) const {
  std::ofstream(path / name, std::ios::binary) << text;
}

std::string GameDirectory::Read(const char* name) const {
  std::ifstream file(path / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

Process::Process(const std::vector<std::string>& argv, const fs::path& dir,
                 const std::map<int, int>& fds) {
  // Everything the child needs is made before the fork: a test's other
  // threads may hold the allocator's lock at that moment, and a child that
  // allocates would wait for it for ever.
  std::vector<char*> args;
  // execve wants char* but does not write through it, so the cast is enough and no copies are
  // needed.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // A small quarantine keeps the sanitizer's own memory from hiding the
  // door's in the tests that watch it.
  const ExecEnvironment environment("ASAN_OPTIONS", "detect_leaks=0:quarantine_size_mb=4");
  // Flattened here so that the child can walk plain arrays without allocating.
  const std::vector<std::pair<int, int>> wanted(fds.begin(), fds.end());  // target, source
  std::vector<int> moved(wanted.size());
  pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid > 0) return;
  // The child: move the wanted descriptors above every target first, so
  // that no dup2 overwrites one still to be moved.
  for (size_t i = 0; i < wanted.size(); ++i) moved[i] = fcntl(wanted[i].second, F_DUPFD, 100);
  int null = open("/dev/null", O_RDWR);
  // /dev/null goes in first and the wanted descriptors over it. With {1: 7, 2: 7}, 7 is copied to
  // two numbers from 100 up, 0-2 become /dev/null, and then 1 and 2 become the copies.
  for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
  for (size_t i = 0; i < wanted.size(); ++i) dup2(moved[i], wanted[i].first);
  // This also closes the copies from 100 up and what came over from the parent. A stray end of a
  // pipe or socket left open here would keep its peer from seeing the close.
  for (int fd = 3; fd < 1024; ++fd)
    if (!fds.contains(fd)) close(fd);
  if (chdir(dir.c_str()) != 0) _exit(126);
  // Only a session leader without a controlling terminal can take one, so setsid comes before
  // TIOCSCTTY.
  setsid();
  if (isatty(0)) ioctl(0, TIOCSCTTY, 0);
  execve(args[0], args.data(), environment.Pointers());
  _exit(127);
}

Process::Process(Process&& other) noexcept
    : pid(other.pid), reaped_(other.reaped_), status_(other.status_) {
  other.reaped_ = true;  // the moved-from one no longer answers for the child
}

Process::~Process() {
  if (!reaped_) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

bool Process::Running() {
  // The status is kept as the child is reaped, because waitpid gives it once; a later Wait returns
  // it from `status_`.
  if (!reaped_ && waitpid(pid, &status_, WNOHANG) == pid) reaped_ = true;
  return !reaped_;
}

int Process::Wait(std::chrono::milliseconds guard) {
  auto deadline = std::chrono::steady_clock::now() + guard;
  while (!reaped_) {
    if (waitpid(pid, &status_, WNOHANG) == pid) {
      reaped_ = true;
    } else if (std::chrono::steady_clock::now() > deadline) {
      // The loop goes on after the kill until waitpid delivers the status. A process killed here
      // gives 128 + 9 = 137.
      kill(pid, SIGKILL);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
}

void Process::Signal(int signal) const {
  kill(pid, signal);
}

Process DoorBinary(const std::vector<std::string>& args, const GameDirectory& dir,
                   const std::map<int, int>& fds, const std::string& binary) {
  std::vector<std::string> argv{binary};
  argv.insert(argv.end(), args.begin(), args.end());
  return Process(argv, dir.path, fds);
}

PtyPair::PtyPair() {
  char name[256];
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
    throw std::runtime_error("no pseudo-terminal");
  slaveName = name;
}

PtyPair::~PtyPair() {
  if (master >= 0) close(master);
  if (slave >= 0) close(slave);
}

namespace {

// Reads what is there within the guard; false once the peer is gone.
bool ReadSome(int fd, std::string& seen, std::chrono::steady_clock::time_point deadline) {
  // The cast rounds down, so less than a millisecond left counts as no time left.
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  pollfd state{fd, POLLIN, 0};
  if (poll(&state, 1, static_cast<int>(left.count())) <= 0) return false;
  char buffer[4096];
  ssize_t n = read(fd, buffer, sizeof buffer);
  // A closed socket or pipe reads as 0; on Linux a pseudo-terminal's master fails with EIO instead
  // once the slave is closed.
  if (n <= 0) return false;
  seen.append(buffer, static_cast<size_t>(n));
  return true;
}

}  // namespace

bool ReadFor(int fd, std::string& seen, const std::string& text,
             std::chrono::steady_clock::duration limit, size_t from) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  // Text already in `seen` counts without a read. The deadline is for the whole search, so a slow
  // trickle of bytes does not extend it.
  while (seen.find(text, from) == std::string::npos)
    if (!ReadSome(fd, seen, deadline)) return false;
  return true;
}

bool ReadUntil(int fd, std::string& seen, const std::string& text, size_t from) {
  return ReadFor(fd, seen, text, kGuard, from);
}

bool PlayToMainMenu(int caller, std::string& seen) {
  size_t answered = 0;  // each screen is the answer to the key before it
  for (const StartUpScreen& screen : kStartUpScreens) {
    if (!ReadFor(caller, seen, std::string(screen.shows), kGuard, answered)) return false;
    // A screen with an empty answer ends the walk: it has shown, and nothing is typed at it.
    if (screen.answer.empty()) break;
    // Set to the end of all that was read, not of the text found, so the next search cannot match
    // this screen again.
    answered = seen.size();
    WriteAll(caller, std::string(screen.answer));
  }
  return true;
}

void ReadToEnd(int fd, std::string& seen) {
  auto deadline = std::chrono::steady_clock::now() + kGuard;
  while (ReadSome(fd, seen, deadline)) {
  }
}

void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take only part of the bytes; the next round goes on from `done`.
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) throw std::runtime_error("write failed");
    done += static_cast<size_t>(n);
  }
}

Listener::Listener() {
  fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port is still 0 at bind, so the kernel picks a free one, and getsockname reads it back.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 4) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("no loopback listener");
  port = ntohs(address.sin_port);
}

Listener::~Listener() {
  close(fd);
}

std::pair<int, int> LoopbackConnection() {
  Listener listener;
  int bbs = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(listener.port));
  // The kernel completes the connection from the listen queue, so connect returns before Accept is
  // called and one thread can do both ends.
  if (connect(bbs, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(bbs);
    return {-1, -1};
  }
  return {bbs, listener.Accept()};
}

int Listener::Accept() const {
  pollfd state{fd, POLLIN, 0};
  if (poll(&state, 1, static_cast<int>(std::chrono::milliseconds(kGuard).count())) <= 0) return -1;
  return accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
}

std::string Door32Sys(int commType, int handle) {
  return std::to_string(commType) + "\r\n" + std::to_string(handle) +
         "\r\n38400\r\nTest BBS\r\n7\r\nJohn Smith\r\nBlade\r\n100\r\n42\r\n1\r\n1\r\n";
}

std::pair<int, std::string> RunProgram(const std::vector<std::string>& argv,
                                       const GameDirectory& dir) {
  int out[2];
  if (pipe(out) != 0) return {-1, "no pipe"};
  // Both streams share one pipe, so their text arrives in the order it was written.
  Process program(argv, dir.path, {{1, out[1]}, {2, out[1]}});
  // With the parent's write end open, the pipe would not reach its end when the program exits.
  close(out[1]);
  std::string said;
  ReadToEnd(out[0], said);
  close(out[0]);
  // Waiting comes after reading: a program that says more than the pipe holds would otherwise
  // block and not end.
  return {program.Wait(), said};
}

std::pair<int, std::string> WatchList(const GameDirectory& dir) {
  return RunProgram({SANDREAVERS_BINARY, "watch", "--data-dir", dir.path.string()}, dir);
}
