#include "server/ssh_relay.h"

#include <fcntl.h>
#include <libssh/server.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "server/relay_process.h"

// The message callback is how libssh hands over a request the relay has
// no callback of its own for.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

// What is held for the node while it reads, and read from it a time.
constexpr size_t kHeldForNode = 64 * 1024;
constexpr size_t kChunk = 16 * 1024;
// The caller's last bytes and the channel's close have this long to go.
constexpr int kClosingMs = 2000;

// The window changes and anything else the caller asks for while playing:
// a second shell, exec, forwarding, all refused.
int OtherRequest(ssh_session, ssh_message message, void*) {
  if (ssh_message_type(message) == SSH_REQUEST_CHANNEL &&
      ssh_message_subtype(message) == SSH_CHANNEL_REQUEST_WINDOW_CHANGE)
    return 0;
  return 1;  // the default answer: refused
}

void EndCall(ssh_session session, ssh_channel channel) {
  ssh_channel_request_send_exit_status(channel, 0);
  ssh_channel_send_eof(channel);
  ssh_channel_close(channel);
  ssh_blocking_flush(session, kClosingMs);
  ssh_disconnect(session);
}

[[noreturn]] void Relay(ssh_session session, ssh_channel channel, int node) {
  ssh_set_message_callback(session, OtherRequest, nullptr);
  const int caller = ssh_get_fd(session);
  std::string toNode, toCaller;
  char bytes[kChunk];
  for (;;) {
    // What libssh has already read is taken before waiting on the socket.
    while (toNode.size() < kHeldForNode) {
      int got = ssh_channel_read_nonblocking(
          channel, bytes,
          static_cast<uint32_t>(std::min(sizeof bytes, kHeldForNode - toNode.size())), 0);
      if (got < 0) _exit(0);
      if (got == 0) break;
      toNode.append(bytes, static_cast<size_t>(got));
    }
    if (toNode.empty() && (ssh_channel_is_eof(channel) || ssh_channel_is_closed(channel))) {
      shutdown(node, SHUT_WR);
      _exit(0);
    }
    int flushed = ssh_blocking_flush(session, 0);
    if (flushed == SSH_ERROR) _exit(0);
    bool sending = flushed == SSH_AGAIN;
    if (!toCaller.empty() && !sending) {
      int sent =
          ssh_channel_write(channel, toCaller.data(), static_cast<uint32_t>(toCaller.size()));
      if (sent < 0) _exit(0);
      toCaller.erase(0, static_cast<size_t>(sent));
    }
    // The caller's window and what is still on its way bound what is taken
    // from the node: a caller who reads nothing leaves the node's output
    // to back up, and the node bounds it as on any line.
    bool fromNode = toCaller.empty() && !sending && ssh_channel_window_size(channel) > 0;
    pollfd fds[2] = {
        {caller, static_cast<short>(toNode.size() < kHeldForNode ? POLLIN : 0), 0},
        {node, static_cast<short>((fromNode ? POLLIN : 0) | (toNode.empty() ? 0 : POLLOUT)), 0}};
    if (sending || !toCaller.empty()) fds[0].events |= POLLOUT;
    if (poll(fds, 2, -1) < 0) continue;
    // A node gone while the caller is not taking its output: the rest of
    // it is for nobody.
    if (!fromNode && (fds[1].revents & (POLLHUP | POLLERR))) {
      EndCall(session, channel);
      _exit(0);
    }
    if (fds[1].revents & POLLOUT) {
      ssize_t put = send(node, toNode.data(), toNode.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (put > 0) toNode.erase(0, static_cast<size_t>(put));
    }
    if (fromNode && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      size_t room = std::min<size_t>(sizeof bytes, ssh_channel_window_size(channel));
      ssize_t got = recv(node, bytes, room, MSG_DONTWAIT);
      if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
        EndCall(session, channel);
        _exit(0);
      }
      if (got > 0) toCaller.assign(bytes, static_cast<size_t>(got));
    }
  }
}

}  // namespace

UniqueFd StartSshRelay(ssh_session session, ssh_channel channel) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return UniqueFd{};
  UniqueFd nodeEnd{ends[0]}, relayEnd{ends[1]};
  pid_t pid = ForkRelay({ssh_get_fd(session), relayEnd.Get()});
  if (pid < 0) return UniqueFd{};
  if (pid == 0) {
    fcntl(relayEnd.Get(), F_SETFL, O_NONBLOCK);
    Relay(session, channel, relayEnd.Get());
  }
  return nodeEnd;
}
