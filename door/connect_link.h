#pragma once
// The door connects to a TCP port the BBS opened for it; the caller's bytes
// flow over that connection.
#include <memory>

#include "door/command_line.h"
#include "door/fd_link.h"

// Throws LinkError naming the address and the reason when it cannot connect.
std::unique_ptr<Link> ConnectLink(const ConnectAddress& address, LineCoding coding);
