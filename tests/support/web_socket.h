#pragma once
// A browser's WebSocket to the server's web port, for a test that speaks
// the WebSocket itself (WebCall, support/web_call.h, carries one to a plain
// socket). Kept apart from web_call.h, which the benchmarks include beside
// the kernel's own TCP header, which Asio's headers would clash with.
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/websocket.hpp>
#include <string>

using WebSocket = boost::beast::websocket::stream<boost::asio::ip::tcp::socket>;

// Connects `ws` to the server's web port and asks for the call from
// `origin` (the page's own when empty); throws when it is refused. A
// `receiveBuffer` (bytes) keeps the connection's window that small, as a
// browser that stops reading soon closes it.
void OpenWebSocket(WebSocket& ws, int port, const std::string& origin = "", int receiveBuffer = 0);
