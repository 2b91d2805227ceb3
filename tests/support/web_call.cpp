#include "support/web_call.h"

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/connect_pair.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <stdexcept>
#include <thread>

namespace asio = boost::asio;
namespace ssl = asio::ssl;
namespace websocket = boost::beast::websocket;
using boost::system::error_code;

struct WebCall::Bridge {
  virtual ~Bridge() = default;
  virtual int Socket() = 0;
  std::unique_ptr<ssl::context> tls;  // outlives the WebSocket over it
  asio::io_context io;
  asio::local::stream_protocol::socket near{io}, far{io};
  std::atomic<int> closeCode{0};
  std::thread thread;
};

namespace {

// The bridge over a WebSocket on `Stream`: a plain TCP socket or TLS over one.
template <class Stream>
struct BridgeOver : WebCall::Bridge {
  template <class... Args>
  explicit BridgeOver(Args&... args) : ws(io, args...) {}
  int Socket() override { return boost::beast::get_lowest_layer(ws).native_handle(); }

  void ReadServer() {
    ws.async_read(fromServer, [this](error_code error, size_t) {
      if (error) return End();
      asio::async_write(near, fromServer.data(), [this](error_code error, size_t) {
        if (error) return End();
        fromServer.consume(fromServer.size());
        ReadServer();
      });
    });
  }
  void ReadTest() {
    near.async_read_some(asio::buffer(fromTest), [this](error_code error, size_t got) {
      if (error) return;
      ws.async_write(asio::buffer(fromTest.data(), got), [this](error_code error, size_t) {
        if (!error) ReadTest();
      });
    });
  }
  void End() {
    closeCode = ws.reason().code;
    error_code ignored;
    near.shutdown(asio::socket_base::shutdown_send, ignored);
  }

  websocket::stream<Stream> ws;
  boost::beast::flat_buffer fromServer;
  std::array<char, 16 * 1024> fromTest;
};

// Asks for the call (throwing on a refusal) and starts carrying it.
template <class Stream>
void Call(BridgeOver<Stream>& b, const std::string& host, const std::string& origin) {
  b.ws.set_option(websocket::stream_base::decorator(
      [origin](websocket::request_type& request) { request.set("Origin", origin); }));
  b.ws.handshake(host, "/call");
  asio::local::connect_pair(b.near, b.far);
  b.ReadServer();
  b.ReadTest();
  b.thread = std::thread([&b] { b.io.run(); });
}

}  // namespace

WebCall::WebCall(int port, const std::string& origin,
                 const std::filesystem::path& trustedCertificate) {
  const std::string host = "127.0.0.1:" + std::to_string(port);
  const asio::ip::tcp::endpoint server{asio::ip::make_address("127.0.0.1"),
                                       static_cast<uint16_t>(port)};
  if (trustedCertificate.empty()) {
    auto bridge = std::make_unique<BridgeOver<asio::ip::tcp::socket>>();
    bridge->ws.next_layer().connect(server);
    Call(*bridge, host, origin.empty() ? "http://" + host : origin);
    bridge_ = std::move(bridge);
    return;
  }
  auto tls = std::make_unique<ssl::context>(ssl::context::tls_client);
  tls->load_verify_file(trustedCertificate.string());
  tls->set_verify_mode(ssl::verify_peer);
  auto bridge = std::make_unique<BridgeOver<ssl::stream<asio::ip::tcp::socket>>>(*tls);
  bridge->tls = std::move(tls);
  bridge->ws.next_layer().next_layer().connect(server);
  bridge->ws.next_layer().handshake(ssl::stream_base::client);
  Call(*bridge, host, origin.empty() ? "https://" + host : origin);
  bridge_ = std::move(bridge);
}

WebCall::~WebCall() {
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
