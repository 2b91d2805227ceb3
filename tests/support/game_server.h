#pragma once
// The real binary as "sandreavers serve" on a scratch game directory, with
// RLogin callers on sockets.
#include <chrono>
#include <string>
#include <vector>

#include "support/real_call.h"

class GameServer {
 public:
  // Serves `dir` on a free loopback port (and a telnet one with
  // `telnet`), logging to `log` there; `extra` adds options.
  explicit GameServer(const GameDirectory& dir, const std::vector<std::string>& extra = {},
                      bool telnet = false, const std::string& log = "server.log");
  // Stops the server as a sysop would (SIGTERM), so no node outlives it.
  ~GameServer();
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  // Waits until the log holds `text` `count` times; false when it never does.
  bool WaitForLog(const std::string& text, int count = 1,
                  std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
  std::string Log() const;
  // The server's node processes, as the system lists its children.
  std::vector<int> NodePids() const;

  int rloginPort = 0;
  int telnetPort = 0;
  int sshPort = 0;  // with --ssh 0 among `extra`
  int webPort = 0;  // with --web 0 among `extra`
  Process process;

 private:
  std::string logPath_;
};

// A connection to the port on the loopback address, from `from` (another
// loopback address, say) when given.
int ConnectTo(int port, const char* from = nullptr);
// An RLogin caller: connected, the handshake sent; the socket.
int RloginCall(int port, const std::string& user, const std::string& terminal = "ansi/38400",
               const char* from = nullptr);
// True when the peer closes the connection (or resets it) within the guard.
bool ClosedByPeer(int fd, std::string& seen);
