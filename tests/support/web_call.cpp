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
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <stdexcept>
#include <thread>

#include "support/real_call.h"

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using boost::system::error_code;

struct WebCall::Bridge {
  asio::io_context io;
  websocket::stream<asio::ip::tcp::socket> ws{io};
  asio::local::stream_protocol::socket near{io}, far{io};
  boost::beast::flat_buffer fromServer;
  std::array<char, 16 * 1024> fromTest;
  std::atomic<int> closeCode{0};
  bool reading = true;  // the io thread's own
  std::thread thread;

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
};

void OpenWebSocket(WebSocket& ws, int port, const std::string& origin, int receiveBuffer) {
  const std::string host = "127.0.0.1:" + std::to_string(port);
  ws.next_layer().open(asio::ip::tcp::v4());
  if (receiveBuffer > 0)
    ws.next_layer().set_option(asio::socket_base::receive_buffer_size(receiveBuffer));
  ws.next_layer().connect({asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(port)});
  const std::string from = origin.empty() ? "http://" + host : origin;
  ws.set_option(websocket::stream_base::decorator(
      [from](websocket::request_type& request) { request.set("Origin", from); }));
  ws.handshake(host, "/call");  // throws on a refusal
}

WebCall::WebCall(int port, const std::string& origin, int receiveBuffer)
    : bridge_(std::make_unique<Bridge>()) {
  Bridge& b = *bridge_;
  OpenWebSocket(b.ws, port, origin, receiveBuffer);
  asio::local::connect_pair(b.near, b.far);
  b.ReadServer();
  b.ReadTest();
  b.thread = std::thread([&b] { b.io.run(); });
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
  return bridge_->ws.next_layer().native_handle();
}

void WebCall::StopReading() {
  asio::post(bridge_->io, [b = bridge_.get()] { b->reading = false; });
}

bool LogInNewAccount(int fd, std::string& seen, const std::string& name) {
  if (!ReadUntil(fd, seen, "What is your name, warrior? ")) return false;
  WriteAll(fd, name + "\r");
  if (!ReadUntil(fd, seen, "Choose a password")) return false;
  WriteAll(fd, kWebSecret + "\r");
  if (!ReadUntil(fd, seen, "Once more")) return false;
  WriteAll(fd, kWebSecret + "\r");
  return true;
}
