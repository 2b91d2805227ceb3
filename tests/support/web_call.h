#pragma once
// A browser's call without the browser: Beast's WebSocket client on the
// server's web port, plain or over TLS, carried to a plain socket that a
// test reads and writes as it would a telnet caller's
// (support/real_call.h's helpers).
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/websocket.hpp>
#include <filesystem>
#include <memory>
#include <string>

using WebSocket = boost::beast::websocket::stream<boost::asio::ip::tcp::socket>;

// Connects `ws` to the server's web port and asks for the call from
// `origin` (the page's own when empty); throws when it is refused. A
// `receiveBuffer` (bytes) keeps the connection's window that small, as a
// browser that stops reading soon closes it.
void OpenWebSocket(WebSocket& ws, int port, const std::string& origin = "", int receiveBuffer = 0);

class WebCall {
 public:
  // Connects and asks for the call as OpenWebSocket does. With a
  // certificate, the call speaks TLS and the server must show that
  // certificate.
  explicit WebCall(int port, const std::string& origin = "",
                   const std::filesystem::path& trustedCertificate = {}, int receiveBuffer = 0);
  ~WebCall();
  WebCall(const WebCall&) = delete;
  WebCall& operator=(const WebCall&) = delete;

  // The test's end: what the server sends arrives here, and what is
  // written here goes to the server as one message a write. It reads the
  // end of the file once the WebSocket has closed.
  int fd() const;
  // The code of the server's close (1000 for a call that ended), once the
  // test's end has read the end of the file; 0 when the connection was lost.
  int CloseCode() const;
  // The WebSocket's own connection (to count what came over it).
  int Socket() const;
  // From now on nothing more is read from the server (after the message
  // already on its way): a browser that has stopped reading.
  void StopReading();

  struct Bridge;

 private:
  std::unique_ptr<Bridge> bridge_;
};

// The password a new account chooses in these calls.
inline const std::string kWebSecret = "Sesame-0pen";
// Answers the login's prompts on `fd` for a new account `name`; false when
// a prompt never shows (`seen` holds what did).
bool LogInNewAccount(int fd, std::string& seen, const std::string& name);
