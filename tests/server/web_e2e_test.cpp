// Callers who come by the browser's way in, with Beast's WebSocket client
// in the browser's place: they log in to the direct callers' accounts in
// the terminal and play on a node like any other call; the page's origin
// alone may ask for a call, and no message holds more than its bound. A
// listener with a certificate serves the same over TLS.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <string>

#include "store/game_data.h"
#include "support/game_server.h"
#include "support/real_call.h"
#include "support/test_certificate.h"
#include "support/web_call.h"
#include "support/web_socket.h"

namespace {

using namespace std::chrono_literals;

TEST(WebCalls, ACallerLogsInPlaysABattleAndQuits) {
  GameDirectory dir;
  GameServer server(dir, {"--web", "0"});
  ASSERT_GT(server.webPort, 0) << server.Log();
  {
    WebCall call(server.webPort);
    std::string seen;
    ASSERT_TRUE(LogInNewAccount(call.fd(), seen, "sword")) << seen;
    ASSERT_TRUE(PlayToMainMenu(call.fd(), seen)) << seen;
    EXPECT_NE(seen.find("\xe2\x95"), std::string::npos) << "boxes in UTF-8 for xterm.js";
    EXPECT_EQ(seen.find(kWebSecret), std::string::npos) << "never echoed";
    size_t at = seen.size();
    WriteAll(call.fd(), "f");
    ASSERT_TRUE(ReadUntil(call.fd(), seen, "<ENTER>", at)) << seen;
    bool defeated = false;
    for (int i = 0; i < 600 && !defeated; ++i) {
      WriteAll(call.fd(), "\r");
      defeated = ReadFor(call.fd(), seen, "DEFEATED", 100ms, at);
    }
    ASSERT_TRUE(defeated) << seen;
    WriteAll(call.fd(), " ");
    ReadToEnd(call.fd(), seen);
    EXPECT_EQ(call.CloseCode(), 1000) << "the call's end closes the WebSocket cleanly";
  }
  EXPECT_EQ(GameData(dir.Read("GAME.DAT")).Records().at(0).name, "[direct]Sword");
  EXPECT_TRUE(server.WaitForLog("direct \"Sword\" (web): exit 0")) << server.Log();
}

// The request, as a browser on another site would send it, answered with
// the response's first line.
std::string AskForCall(int port, const std::string& origin) {
  int fd = ConnectTo(port);
  WriteAll(fd, "GET /call HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                   "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: "
                   "13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nOrigin: " +
                   origin + "\r\n\r\n");
  std::string seen;
  ReadUntil(fd, seen, "\r\n");
  close(fd);
  return seen.substr(0, seen.find("\r\n"));
}

TEST(WebCalls, OnlyThePagesOwnOriginGetsACall) {
  GameDirectory dir;
  GameServer server(dir, {"--web", "0"});
  EXPECT_EQ(AskForCall(server.webPort, "http://evil.example"), "HTTP/1.1 403 Forbidden");
  EXPECT_THROW(WebCall(server.webPort, "http://evil.example"), std::exception);
  EXPECT_EQ(AskForCall(server.webPort, "http://127.0.0.1:" + std::to_string(server.webPort)),
            "HTTP/1.1 101 Switching Protocols");
  EXPECT_TRUE(server.WaitForLog("closed, web a WebSocket from another origin")) << server.Log();
}

// A megabyte in one message ends the call at once (the server closes, as
// too big, while the rest is still being sent) before the server has held it.
TEST(WebCalls, AMessageOverItsBoundEndsTheCall) {
  GameDirectory dir;
  GameServer server(dir, {"--web", "0"});
  namespace websocket = boost::beast::websocket;
  boost::asio::io_context io;
  WebSocket ws(io);
  OpenWebSocket(ws, server.webPort);
  boost::system::error_code error;
  ws.write(boost::asio::buffer(std::string(1 << 20, 'a')), error);
  boost::beast::flat_buffer got;
  for (int i = 0; !error && i < 100; ++i) ws.read(got, error);
  EXPECT_TRUE(error) << "the connection ended";
  EXPECT_TRUE(ws.reason().code == websocket::close_code::too_big ||
              error != websocket::error::closed)
      << error.message();
  // And the server goes on taking calls.
  WebCall next(server.webPort);
  std::string seen;
  EXPECT_TRUE(ReadUntil(next.fd(), seen, "What is your name, warrior? ")) << seen;
}

// A server whose web listener speaks TLS with a certificate made for it.
struct TlsServer {
  GameDirectory dir;
  TestCertificate made{dir.path};
  GameServer server{
      dir, {"--web", "0", "--web-cert", made.certificate.string(), "--web-key", made.key.string()}};
};

// The page's file at `target`, from a server that must show `trusted`.
boost::beast::http::response<boost::beast::http::string_body> FetchOverTls(
    const TlsServer& tls, const std::string& target, std::filesystem::path trusted = {}) {
  namespace asio = boost::asio;
  namespace http = boost::beast::http;
  asio::io_context io;
  asio::ssl::context context(asio::ssl::context::tls_client);
  context.load_verify_file((trusted.empty() ? tls.made.certificate : trusted).string());
  context.set_verify_mode(asio::ssl::verify_peer);
  asio::ssl::stream<asio::ip::tcp::socket> stream(io, context);
  stream.next_layer().connect(
      {asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(tls.server.webPort)});
  stream.handshake(asio::ssl::stream_base::client);
  http::request<http::empty_body> request{http::verb::get, target, 11};
  request.set(http::field::host, "127.0.0.1:" + std::to_string(tls.server.webPort));
  http::write(stream, request);
  boost::beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(stream, buffer, response);
  return response;
}

TEST(WebCallsOverTls, ThePageAndTheCallAreServedAndPlainHttpIsToldToAskForHttps) {
  TlsServer tls;
  const int port = tls.server.webPort;
  ASSERT_GT(port, 0) << tls.server.Log();
  EXPECT_TRUE(tls.server.WaitForLog("web calls over TLS with the certificate " +
                                    tls.made.certificate.string() + " (/CN=127.0.0.1, until "))
      << tls.server.Log();

  auto page = FetchOverTls(tls, "/");
  EXPECT_EQ(page.result_int(), 200);
  EXPECT_NE(page["Content-Security-Policy"].find("default-src 'none'"), std::string::npos);
  EXPECT_NE(page.body().find("<html"), std::string::npos) << page.body().substr(0, 200);
  EXPECT_EQ(FetchOverTls(tls, "/../ACCOUNTS.DAT").result_int(), 404);

  {
    WebCall call(port, "", tls.made.certificate);
    std::string seen;
    ASSERT_TRUE(LogInNewAccount(call.fd(), seen, "shield")) << seen;
    ASSERT_TRUE(PlayToMainMenu(call.fd(), seen)) << seen;
    WriteAll(call.fd(), "q");
    ASSERT_TRUE(ReadUntil(call.fd(), seen, "return to ", seen.size())) << seen;
    WriteAll(call.fd(), " ");
    ReadToEnd(call.fd(), seen);
    EXPECT_EQ(call.CloseCode(), 1000) << "the call's end closes the WebSocket cleanly";
  }
  EXPECT_TRUE(tls.server.WaitForLog("127.0.0.1 direct \"Shield\" (web): exit 0"))
      << tls.server.Log();
  EXPECT_EQ(GameData(tls.dir.Read("GAME.DAT")).Records().at(0).name, "[direct]Shield");

  // The page's own origin is the https one: its http twin gets no call.
  EXPECT_THROW(WebCall(port, "http://127.0.0.1:" + std::to_string(port), tls.made.certificate),
               std::exception);
  EXPECT_TRUE(tls.server.WaitForLog("closed, web a WebSocket from another origin"))
      << tls.server.Log();

  int plain = ConnectTo(port);
  WriteAll(plain, "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n");
  std::string seen;
  ReadToEnd(plain, seen);
  close(plain);
  EXPECT_TRUE(seen.starts_with("HTTP/1.1 400 Bad Request\r\n")) << seen;
  EXPECT_NE(seen.find("This port speaks HTTPS"), std::string::npos) << seen;
  EXPECT_TRUE(tls.server.WaitForLog("127.0.0.1: closed, plain HTTP on the TLS port"))
      << tls.server.Log();
}

// A connection that starts a handshake and stops holds only its own
// process: the server goes on taking calls, and the connection is closed
// once its handshake's time has run out.
TEST(WebCallsOverTls, AHandshakeNeverFinishedHoldsNothingAndEndsAtItsTime) {
  TlsServer tls;
  int stalled = ConnectTo(tls.server.webPort);
  WriteAll(stalled, std::string("\x16\x03\x01", 3));  // a record's start, and no more
  {
    WebCall call(tls.server.webPort, "", tls.made.certificate);
    std::string seen;
    EXPECT_TRUE(ReadUntil(call.fd(), seen, "What is your name, warrior? ")) << seen;
  }
  pollfd closed{stalled, POLLIN, 0};
  ASSERT_EQ(poll(&closed, 1, 45'000), 1) << "closed within the handshake's 30 s and a margin";
  char byte;
  EXPECT_LE(recv(stalled, &byte, 1, 0), 0) << "the end of the connection, not bytes";
  close(stalled);
  EXPECT_TRUE(tls.server.WaitForLog("127.0.0.1: closed, no TLS handshake within 30 s"))
      << tls.server.Log();
}

// A renewed certificate is taken at SIGHUP, without a restart; one that
// cannot be used leaves the one in use as it was.
TEST(WebCallsOverTls, SighupReadsTheCertificateAnew) {
  TlsServer tls;
  TestCertificate renewed(tls.dir.path, "renewed");
  EXPECT_THROW(FetchOverTls(tls, "/", renewed.certificate), std::exception)
      << "not shown before it is taken";
  std::filesystem::copy_file(renewed.certificate, tls.made.certificate,
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(renewed.key, tls.made.key,
                             std::filesystem::copy_options::overwrite_existing);
  tls.server.process.Signal(SIGHUP);
  ASSERT_TRUE(
      tls.server.WaitForLog("web TLS certificate read anew: " + tls.made.certificate.string()))
      << tls.server.Log();
  EXPECT_EQ(FetchOverTls(tls, "/", renewed.certificate).result_int(), 200);

  std::filesystem::copy_file(TestCertificate(tls.dir.path, "other").key, tls.made.key,
                             std::filesystem::copy_options::overwrite_existing);
  tls.server.process.Signal(SIGHUP);
  ASSERT_TRUE(tls.server.WaitForLog("web TLS certificate kept as it was: the TLS key " +
                                    tls.made.key.string() + " is not the key of the certificate"))
      << tls.server.Log();
  EXPECT_EQ(FetchOverTls(tls, "/", renewed.certificate).result_int(), 200);
}

}  // namespace
