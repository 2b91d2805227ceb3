#pragma once
// The caller on a TCP socket: one the BBS handed down (telnet on it by
// default) or one the door connected itself.
#include <string>

#include "link/fd_link.h"

class SocketLink : public FdLink {
 public:
  // Takes over the socket; throws LinkError when fd is no open socket.
  SocketLink(int fd, LineCoding coding);
  ~SocketLink() override;

 private:
  // Shuts the connection down for every holder of the socket, the BBS's
  // copy included, so the caller is really gone.
  void HangUpLine() override;
};

// True when fd is a TCP connection whose other end is this machine's
// loopback address (IPv4, IPv6 or IPv4 mapped into IPv6): a BBS's relay of
// its caller, never the caller's own connection.
bool IsLoopbackConnection(int fd);

// Keys and screens go out on a TCP socket as they are written, not after
// the acknowledgement of the last packet; a socket that is not TCP declines.
void SendAtOnce(int fd);

// "descriptor N: reason" for an error number, the way the sysop is told.
std::string DescriptorError(int fd, int error);
