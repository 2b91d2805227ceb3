#pragma once
// A web call's processes of their own: the one that carries its WebSocket
// to and from the node, and the one that sends a page's file. The server's
// loop never waits on a browser that reads slowly or not at all.
#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/unique_fd.h"

// The most the caller may send in one message: keys, or a paste.
inline constexpr size_t kWebMessageLimit = 4 * 1024;
// The send buffer of the caller's connection (the system doubles it for
// its own use): what a caller who stops reading leaves the system holding,
// where its own sizing would let it grow to megabytes.
inline constexpr int kWebSendBuffer = 64 * 1024;

// Answers the WebSocket request `head` (the request's bytes, already taken
// from `socket`) and carries the call: the caller's messages go to the node
// as plain bytes, the node's output to the caller in binary messages. The
// node's end of the line, or an empty one (errno set) when no process
// could be had. The relay ends with the call: the node's close closes the
// WebSocket cleanly, and the caller's close, its silence past the pings,
// or a message over the limit hangs up the node's line.
UniqueFd StartWebRelay(int socket, std::string_view head);

// Sends `response` and closes, giving the browser a bounded time to take
// it; the process's id, or -1 when none could be had.
pid_t StartPageSender(int socket, std::string response);
