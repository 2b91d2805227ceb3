#pragma once
// The door connects to a TCP port the BBS opened for it; the caller's bytes
// flow over that connection.
#include <memory>
#include <string>

#include "link/fd_link.h"

// A TCP port the door connects to; the host is the loopback address unless
// given.
struct ConnectAddress {
  std::string host = "127.0.0.1";
  int port = 0;
};

// Throws LinkError naming the address and the reason when it cannot connect.
std::unique_ptr<Link> ConnectLink(const ConnectAddress& address, LineCoding coding);
