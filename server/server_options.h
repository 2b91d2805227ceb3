#pragma once
// The command line of "sandreavers serve": where the server listens, who
// may call, and what each node gets.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "server/peer_address.h"

struct ListenAddress {
  PeerAddress address;
  int port = 0;
  std::string Text() const;  // "127.0.0.1:513", "[::1]:513"
};

// "[ADDR:]PORT", the address numeric (IPv6 in brackets), 127.0.0.1 when
// not given. Port 0 is any free port (the log names the one taken).
std::optional<ListenAddress> ParseListenAddress(const std::string& text);

// Fewer minutes than this and the game ends the call at its first key
// (CheckTimeLeft gives a call no play with 3 minutes left).
inline constexpr int kFewestMinutes = 4;

struct ServerOptions {
  std::vector<ListenAddress> rlogin;  // --rlogin
  std::vector<ListenAddress> telnet;  // --telnet-listen
  std::filesystem::path dataDir = ".";
  int nodes = 16;
  int firstNode = 1;    // the server's nodes are firstNode .. firstNode + nodes - 1
  bool shared = false;  // another server may serve the directory too
  int minutes = 60;
  AllowList allow;     // loopback only when no --allow is given
  int perAddress = 0;  // the calls one address may hold at once; 0: as many as there are nodes
  std::optional<std::filesystem::path> log;  // stderr when not given
};

struct ServerOptionsResult {
  std::optional<ServerOptions> options;
  int status = 0;
  std::string text;  // for stdout when status is 0, else for stderr
};

// The arguments after "serve" (argv[0] is "serve").
ServerOptionsResult ParseServerOptions(int argc, const char* const* argv);
