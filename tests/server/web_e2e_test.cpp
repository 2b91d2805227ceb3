// Callers who come by the browser's way in, with Beast's WebSocket client
// in the browser's place: they log in to the direct callers' accounts in
// the terminal and play on a node like any other call; the page's origin
// alone may ask for a call, and no message holds more than its bound.
#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <string>

#include "store/game_data.h"
#include "support/game_server.h"
#include "support/real_call.h"
#include "support/web_call.h"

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

}  // namespace
