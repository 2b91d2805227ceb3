/*
 * Joins a WebSocket to one end of a local socket pair and gives the test the other end. The
 * connection and its handshakes run blocking on the caller's thread; after that a thread of the
 * bridge's own runs two loops, one carrying the server's messages to the test and one carrying the
 * test's bytes to the server. The test's calls reach the running bridge through the far socket, an
 * atomic close code and work posted to that thread.
 */
#include "support/web_call.h"

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/connect_pair.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <stdexcept>
#include <thread>

#include "support/real_call.h"
#include "support/web_socket.h"

namespace asio = boost::asio;
namespace ssl = asio::ssl;
namespace websocket = boost::beast::websocket;
using boost::system::error_code;

// Being the base, it is destroyed after BridgeOver's own members, so the io_context and the TLS
// context are still there when the WebSocket goes.
struct WebCall::Bridge {
  virtual ~Bridge() = default;
  virtual int Socket() = 0;
  std::unique_ptr<ssl::context> tls;  // outlives the WebSocket over it
  asio::io_context io;
  asio::local::stream_protocol::socket near{io}, far{io};
  std::atomic<int> closeCode{0};
  bool reading = true;  // the io thread's own
  std::thread thread;
};

namespace {

// The bridge over a WebSocket on `Stream`: a plain TCP socket or TLS over one.
template <class Stream>
struct BridgeOver : WebCall::Bridge {
  template <class... Args>
  explicit BridgeOver(Args&... args) : ws(io, args...) {}
  int Socket() override { return boost::beast::get_lowest_layer(ws).native_handle(); }

  // Carries one whole message at a time: the next read starts only after the local write has
  // finished and emptied the buffer, so order is kept and a test that doesn't read holds the
  // server back.
  void ReadServer() {
    ws.async_read(fromServer, [this](error_code error, size_t) {
      if (error) return End();
      asio::async_write(near, fromServer.data(), [this](error_code error, size_t) {
        if (error) return End();
        fromServer.consume(fromServer.size());
        if (reading) ReadServer();
      });
    });
  }
  // The next read waits for the write, because both use fromTest. An error just ends this loop;
  // telling the test of the end is left to ReadServer.
  void ReadTest() {
    near.async_read_some(asio::buffer(fromTest), [this](error_code error, size_t got) {
      if (error) return;
      ws.async_write(asio::buffer(fromTest.data(), got), [this](error_code error, size_t) {
        if (!error) ReadTest();
      });
    });
  }
  void End() {
    // Stored before the shutdown, so that the code is in place by the time the test reads the end
    // of the file.
    closeCode = ws.reason().code;
    error_code ignored;
    near.shutdown(asio::socket_base::shutdown_send, ignored);
  }

  websocket::stream<Stream> ws;
  boost::beast::flat_buffer fromServer;
  std::array<char, 16 * 1024> fromTest;
};

std::string HostOf(int port) {
  return "127.0.0.1:" + std::to_string(port);
}

void Connect(asio::ip::tcp::socket& socket, int port, int receiveBuffer) {
  socket.open(asio::ip::tcp::v4());
  // Set between open and connect, because TCP settles its window scaling while connecting.
  if (receiveBuffer > 0) socket.set_option(asio::socket_base::receive_buffer_size(receiveBuffer));
  socket.connect({asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(port)});
}

// Asks for the call from `origin`; throws on a refusal.
template <class Stream>
void AskForCall(websocket::stream<Stream>& ws, const std::string& host, const std::string& origin) {
  ws.set_option(websocket::stream_base::decorator(
      [origin](websocket::request_type& request) { request.set("Origin", origin); }));
  ws.handshake(host, "/call");
}

// Asks for the call and starts carrying it.
template <class Stream>
void Call(BridgeOver<Stream>& b, const std::string& host, const std::string& origin) {
  // A refusal throws here, before there is a thread to join. Both loops are started before the
  // thread, since run returns at once when it has no work. The thread's reference to the bridge
  // stays good when the constructor moves the unique_ptr, as the bridge itself doesn't move.
  AskForCall(b.ws, host, origin);
  asio::local::connect_pair(b.near, b.far);
  b.ReadServer();
  b.ReadTest();
  b.thread = std::thread([&b] { b.io.run(); });
}

}  // namespace

void OpenWebSocket(WebSocket& ws, int port, const std::string& origin, int receiveBuffer) {
  Connect(ws.next_layer(), port, receiveBuffer);
  AskForCall(ws, HostOf(port), origin.empty() ? "http://" + HostOf(port) : origin);
}

WebCall::WebCall(int port, const std::string& origin,
                 const std::filesystem::path& trustedCertificate, int receiveBuffer) {
  const std::string host = HostOf(port);
  if (trustedCertificate.empty()) {
    auto bridge = std::make_unique<BridgeOver<asio::ip::tcp::socket>>();
    Connect(bridge->ws.next_layer(), port, receiveBuffer);
    Call(*bridge, host, origin.empty() ? "http://" + host : origin);
    bridge_ = std::move(bridge);
    return;
  }
  auto tls = std::make_unique<ssl::context>(ssl::context::tls_client);
  tls->load_verify_file(trustedCertificate.string());
  tls->set_verify_mode(ssl::verify_peer);
  auto bridge = std::make_unique<BridgeOver<ssl::stream<asio::ip::tcp::socket>>>(*tls);
  // Only the pointer moves, so the stream's reference to the context still holds.
  bridge->tls = std::move(tls);
  Connect(bridge->ws.next_layer().next_layer(), port, receiveBuffer);
  bridge->ws.next_layer().handshake(ssl::stream_base::client);
  Call(*bridge, host, origin.empty() ? "https://" + host : origin);
  bridge_ = std::move(bridge);
}

WebCall::~WebCall() {
  // Stopping drops whatever is still waiting, so the join doesn't depend on the server or the
  // test; the sockets close afterwards with the bridge.
  bridge_->io.stop();
  bridge_->thread.join();
}

int WebCall::fd() const {
  return bridge_->far.native_handle();
}

int WebCall::CloseCode() const {
  return bridge_->closeCode;
}

int WebCall::Socket() const {
  return bridge_->Socket();
}

void WebCall::StopReading() {
  // Posted because the flag isn't atomic and only the io thread may touch it.
  asio::post(bridge_->io, [b = bridge_.get()] { b->reading = false; });
}

// Each answer waits for its prompt. True means the second password was written, not that the
// server has accepted it.
bool LogInNewAccount(int fd, std::string& seen, const std::string& name) {
  if (!ReadUntil(fd, seen, "What is your name, warrior? ")) return false;
  WriteAll(fd, name + "\r");
  if (!ReadUntil(fd, seen, "Choose a password")) return false;
  WriteAll(fd, kWebSecret + "\r");
  if (!ReadUntil(fd, seen, "Once more")) return false;
  WriteAll(fd, kWebSecret + "\r");
  return true;
}
