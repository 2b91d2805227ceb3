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

// Which field of the RLogin handshake names the player: the server user
// (as the protocol means it) or the client user (what Synchronet sends
// the caller's alias in).
enum class RloginUser { kServer, kClient };

// A BBS that links its callers to the server: the calls from its ranges.
struct LinkedBbs {
  std::string tag;  // as the sysop wrote it; empty for the BBS of --allow
  AllowList ranges;
  std::optional<RloginUser> user;  // its own choice, over --rlogin-user
};

// "TAG=CIDR[,CIDR...][:client|:server]"; nothing, with the reason, when
// the text is not that.
std::optional<LinkedBbs> ParseLinkedBbs(const std::string& text, std::string& why);

// Fewer minutes than this and the game ends the call at its first key
// (CheckTimeLeft gives a call no play with 3 minutes left).
inline constexpr int kFewestMinutes = 4;

struct ServerOptions {
  std::vector<ListenAddress> rlogin;  // --rlogin
  std::vector<ListenAddress> telnet;  // --telnet-listen
  std::vector<ListenAddress> ssh;     // --ssh
  std::vector<ListenAddress> web;     // --web
  std::filesystem::path webPage;      // --web-page: the page's folder
  // --web-cert, --web-key: the web listeners speak TLS (both or neither).
  std::filesystem::path webCert, webKey;
  std::filesystem::path dataDir = ".";
  int nodes = 16;
  int firstNode = 1;    // the server's nodes are firstNode .. firstNode + nodes - 1
  bool shared = false;  // another server may serve the directory too
  int minutes = 60;
  AllowList allow;  // every linked BBS's ranges together
  // The BBSes (--bbs, or the one of --allow, loopback only when neither is
  // given); none shares an address with another.
  std::vector<LinkedBbs> bbses;
  RloginUser rloginUser = RloginUser::kServer;  // --rlogin-user
  int perAddress = 0;  // the calls one address may hold at once; 0: as many as there are nodes
  std::optional<std::filesystem::path> log;  // stderr when not given
};

// The BBS a call from `address` belongs to; null when it is none's.
const LinkedBbs* BbsOf(const ServerOptions& options, const PeerAddress& address);
// Whether the BBSes' players are kept apart by their tags: with two or
// more; one BBS plays under the names as they are.
bool TaggedHomes(const ServerOptions& options);

struct ServerOptionsResult {
  std::optional<ServerOptions> options;
  int status = 0;
  std::string text;  // for stdout when status is 0, else for stderr
};

// The arguments after "serve" (argv[0] is "serve").
ServerOptionsResult ParseServerOptions(int argc, const char* const* argv);
