#include "server/web_relay.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <cerrno>
#include <chrono>

#include "server/relay_process.h"

namespace {

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using boost::system::error_code;
using namespace std::chrono_literals;

// The WebSocket's handshake, and how long the caller may be silent: after
// half of it a ping is sent, and a caller that answers nothing by the end
// is gone.
constexpr auto kHandshakeTime = 10s;
constexpr auto kSilenceTime = 60s;
// What is read from the node a time, and sent before the next read: all
// the relay holds of the node's output. A caller who reads nothing leaves
// the rest in the node's line, which the node bounds as on any line.
constexpr size_t kChunk = 16 * 1024;
// Once the node has ended, its last output and the close have this long
// to reach the caller, who is cut off after it.
constexpr auto kEndingTime = 5s;
// A page's file has this long to reach the browser.
constexpr auto kPageTime = 30s;

class Relay {
 public:
  Relay(int caller, int node) : ws_(io_), node_(io_), ending_(io_) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    getsockname(caller, reinterpret_cast<sockaddr*>(&address), &length);
    ws_.next_layer().assign(
        address.ss_family == AF_INET6 ? asio::ip::tcp::v6() : asio::ip::tcp::v4(), caller);
    error_code ignored;  // the system's own size serves as well
    ws_.next_layer().set_option(asio::socket_base::send_buffer_size(kWebSendBuffer), ignored);
    node_.assign(asio::local::stream_protocol(), node);
  }

  void Run(std::string_view head) {
    ws_.set_option(websocket::stream_base::timeout{kHandshakeTime, kSilenceTime, true});
    ws_.read_message_max(kWebMessageLimit);
    ws_.binary(true);
    WatchNode();
    ws_.async_accept(asio::buffer(head.data(), head.size()), [this](error_code error) {
      if (error) return io_.stop();
      ReadCaller();
      ReadNode();
    });
    io_.run();
  }

 private:
  void ReadCaller() {
    ws_.async_read(fromCaller_, [this](error_code error, size_t) {
      if (error) return io_.stop();
      asio::async_write(node_, fromCaller_.data(), [this](error_code error, size_t) {
        if (error) return io_.stop();
        fromCaller_.consume(fromCaller_.size());
        ReadCaller();
      });
    });
  }

  // The node's end of the line closing is seen at once, even while the
  // relay reads nothing from it because the caller has not taken what was
  // sent last (the socket reports its peer's close as a hang-up).
  void WatchNode() {
    node_.async_wait(asio::socket_base::wait_error, [this](error_code error) {
      if (error != asio::error::operation_aborted) NodeEnded();
    });
  }

  // What the node sent before its end still goes to the caller, and the
  // close after it (ReadNode), but a caller who takes none of it within
  // the bound is cut off.
  void NodeEnded() {
    if (nodeEnded_) return;
    nodeEnded_ = true;
    ending_.expires_after(kEndingTime);
    ending_.async_wait([this](error_code error) {
      if (!error) CutOff();
    });
  }

  // Closed with a reset: the kernel then drops what the caller never took
  // instead of offering it to a closed window for minutes.
  void CutOff() {
    linger reset{1, 0};
    setsockopt(ws_.next_layer().native_handle(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    io_.stop();
  }

  void ReadNode() {
    node_.async_read_some(asio::buffer(fromNode_), [this](error_code error, size_t got) {
      if (error) {
        NodeEnded();
        return Close();
      }
      ws_.async_write(asio::buffer(fromNode_.data(), got), [this](error_code error, size_t) {
        if (error) return io_.stop();
        ReadNode();
      });
    });
  }

  // The call is over: the caller is told so in the close, and the relay
  // ends when the caller's close comes back (or the ending's bound runs out).
  void Close() {
    ws_.async_close(websocket::close_code::normal, [this](error_code) { io_.stop(); });
  }

  asio::io_context io_;
  websocket::stream<asio::ip::tcp::socket> ws_;
  asio::local::stream_protocol::socket node_;
  boost::beast::flat_buffer fromCaller_;
  std::array<char, kChunk> fromNode_;
  asio::steady_timer ending_;
  bool nodeEnded_ = false;
};

void SendPage(int socket, std::string_view bytes) {
  const auto deadline = std::chrono::steady_clock::now() + kPageTime;
  auto wait = [&](short events) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd fd{socket, events, 0};
    return left.count() > 0 && poll(&fd, 1, static_cast<int>(left.count())) > 0;
  };
  while (!bytes.empty() && wait(POLLOUT)) {
    ssize_t sent = send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && errno != EAGAIN && errno != EINTR) return;
    if (sent > 0) bytes.remove_prefix(static_cast<size_t>(sent));
  }
  // Closing with the browser's bytes unread would reset the connection and
  // might lose the end of the file: its close (or the deadline) ends it.
  shutdown(socket, SHUT_WR);
  char drain[4096];
  while (wait(POLLIN) && recv(socket, drain, sizeof drain, MSG_DONTWAIT) > 0) {
  }
}

}  // namespace

UniqueFd StartWebRelay(int socket, std::string_view head) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return UniqueFd{};
  UniqueFd nodeEnd{ends[0]}, relayEnd{ends[1]};
  pid_t pid = ForkRelay({socket, relayEnd.Get()});
  if (pid < 0) return UniqueFd{};
  if (pid == 0) {
    Relay(socket, relayEnd.Get()).Run(head);
    _exit(0);
  }
  return nodeEnd;
}

pid_t StartPageSender(int socket, std::string response) {
  pid_t pid = ForkRelay({socket});
  if (pid == 0) {
    SendPage(socket, response);
    _exit(0);
  }
  return pid;
}
