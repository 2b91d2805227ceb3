#include "link/socket_link.h"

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
  // Every screen goes out as soon as it is written, not after the previous
  // packet's acknowledgement; a socket that is not TCP simply declines.
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // The sysop's shell is no place for the caller's line.
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
}

}  // namespace

std::string DescriptorError(int fd, int error) {
  return "descriptor " + std::to_string(fd) + ": " + std::strerror(error);
}

SocketLink::SocketLink(int fd, LineCoding coding) : FdLink(UniqueFd(CheckedSocket(fd)), coding) {}

SocketLink::~SocketLink() {
  Close();
}

void SocketLink::HangUpLine() {
  shutdown(inFd_, SHUT_RDWR);
}
