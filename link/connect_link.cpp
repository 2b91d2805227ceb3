/*
 * Looks up the address and tries each result in turn until one connects, then hands that socket to
 * a SocketLink, which owns it from there; when none connects, the LinkError carries the last
 * failure.
 */
#include "link/connect_link.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/unique_fd.h"
#include "link/socket_link.h"

namespace {

std::string AddressText(const ConnectAddress& address) {
  return address.host + ":" + std::to_string(address.port);
}

}  // namespace

std::unique_ptr<Link> ConnectLink(const ConnectAddress& address, LineCoding coding) {
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::string port = std::to_string(address.port);
  if (int error = getaddrinfo(address.host.c_str(), port.c_str(), &hints, &found); error != 0)
    throw LinkError(AddressText(address) + ": " + gai_strerror(error));
  int lastError = ECONNREFUSED;
  for (addrinfo* each = found; each; each = each->ai_next) {
    UniqueFd fd{socket(each->ai_family, each->ai_socktype | SOCK_CLOEXEC, each->ai_protocol)};
    // Connecting blocks; FdLink makes the descriptor non-blocking only once it has it.
    if (fd && connect(fd.Get(), each->ai_addr, each->ai_addrlen) == 0) {
      freeaddrinfo(found);
      return std::make_unique<SocketLink>(fd.Release(), coding);
    }
    // Read before the UniqueFd closes the failed socket, which could change errno.
    lastError = errno;
  }
  freeaddrinfo(found);
  throw LinkError(AddressText(address) + ": " + std::strerror(lastError));
}
