#pragma once
// A browser's call without the browser: Beast's WebSocket client on the
// server's web port, plain or over TLS, carried to a plain socket that a
// test reads and writes as it would a telnet caller's
// (support/real_call.h's helpers).
#include <filesystem>
#include <memory>
#include <string>

class WebCall {
 public:
  // Connects and asks for the call as OpenWebSocket (support/web_socket.h)
  // does. With a certificate, the call speaks TLS and the server must show
  // that certificate.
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
