#pragma once
// End-to-end calls: the real binary in a scratch game directory, with real
// peers (sockets, pseudo-terminals, a telnet client) on its descriptors.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

// A scratch game directory holding copies of data/.
struct GameDirectory {
  GameDirectory();
  ~GameDirectory();
  void Write(const char* name, const std::string& text) const;
  std::string Read(const char* name) const;
  std::filesystem::path path;
};

// A child process; the descriptors of `fds` (child's number -> parent's
// descriptor) are set up in it, every other one but 0-2 is closed, and 0-2
// default to /dev/null.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::filesystem::path& dir,
          const std::map<int, int>& fds);
  ~Process();
  Process(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  // Waits for the end (a hung process is killed after a generous guard);
  // returns the exit status, or 128 + signal.
  int Wait(std::chrono::milliseconds guard = std::chrono::seconds(30));
  // True while the process has not ended.
  bool Running();
  void Signal(int signal) const;
  pid_t pid;

 private:
  bool reaped_ = false;
  int status_ = -1;
};

// The door's binary (this build's, or `binary`) with these arguments.
Process DoorBinary(const std::vector<std::string>& args, const GameDirectory& dir,
                   const std::map<int, int>& fds, const std::string& binary = SANDREAVERS_BINARY);

// What a program run in the game directory says on stdout and stderr, and
// its exit status.
std::pair<int, std::string> RunProgram(const std::vector<std::string>& argv,
                                       const GameDirectory& dir);

// `sandreavers watch --data-dir DIR`, the list of the nodes in use: its
// exit status, and what it says.
std::pair<int, std::string> WatchList(const GameDirectory& dir);

// A pseudo-terminal pair; the slave is in its default (cooked) mode.
struct PtyPair {
  PtyPair();
  ~PtyPair();
  int master = -1, slave = -1;
  std::string slaveName;
};

// Reads fd into `seen` until it holds `text` at `from` or later (true) or
// the peer closes or a generous guard passes (false).
bool ReadUntil(int fd, std::string& seen, const std::string& text, size_t from = 0);
// The same within `limit`.
bool ReadFor(int fd, std::string& seen, const std::string& text,
             std::chrono::steady_clock::duration limit, size_t from = 0);
// Answers each start-up screen once it shows, until the main menu's key
// line shows; false when one never does.
bool PlayToMainMenu(int caller, std::string& seen);
// Reads whatever arrives until the peer closes (or the guard passes).
void ReadToEnd(int fd, std::string& seen);
void WriteAll(int fd, const std::string& bytes);

// A TCP listener on a free loopback port.
struct Listener {
  Listener();
  ~Listener();
  int Accept() const;
  int fd = -1;
  int port = 0;
};

// A TCP connection from the loopback address, as a BBS that relays its
// caller makes: {the BBS's end, the door's end}; {-1, -1} when none can be had.
std::pair<int, int> LoopbackConnection();

// A DOOR32.SYS of the given comm type and handle for the caller "Blade".
std::string Door32Sys(int commType, int handle);
