/*
 * Turns an open socket into a caller's line: it is checked and set up first, then FdLink owns it
 * and moves the bytes, and a hang-up shuts the connection down.
 */
#include "link/socket_link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

int CheckedSocket(int fd) {
  struct stat status;
  if (fstat(fd, &status) != 0) throw LinkError(DescriptorError(fd, errno));
  if (!S_ISSOCK(status.st_mode)) throw LinkError(DescriptorError(fd, ENOTSOCK));
  SendAtOnce(fd);
  // The sysop's shell is no place for the caller's line.
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
}

}  // namespace

void SendAtOnce(int fd) {
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

bool IsLoopbackConnection(int fd) {
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return false;
  if (peer.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(peer);
    return (ntohl(v4.sin_addr.s_addr) >> 24) == 127;
  }
  if (peer.ss_family != AF_INET6) return false;
  const in6_addr& v6 = reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr;
  return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
}

std::string DescriptorError(int fd, int error) {
  return "descriptor " + std::to_string(fd) + ": " + std::strerror(error);
}

// The check throws before the UniqueFd exists, so a refused descriptor stays open with its owner.
SocketLink::SocketLink(int fd, LineCoding coding) : FdLink(UniqueFd(CheckedSocket(fd)), coding) {}

SocketLink::~SocketLink() {
  // FdLink's destructor only restores flags; Close first tries once more to write what is queued.
  Close();
}

void SocketLink::HangUpLine() {
  shutdown(inFd_, SHUT_RDWR);
}
