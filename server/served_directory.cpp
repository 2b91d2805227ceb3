/*
 * Takes the server's lock on a game directory, or finds out who holds it.
 */
#include "server/served_directory.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "door/node_claim.h"

UniqueFd ServeDirectory(const std::filesystem::path& dataDir) {
  std::string why;
  UniqueFd fd = OpenNodesLockFile(dataDir, "server.lock", why);
  if (!fd) throw std::runtime_error(why);
  // A process's lock, so that another server can learn which process it is.
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  // This lock goes when the process closes any descriptor of the file, not just this one.
  if (fcntl(fd.Get(), F_SETLK, &whole) == 0) return fd;
  if (errno != EAGAIN && errno != EACCES)
    throw std::runtime_error("nodes/server.lock: cannot lock it: " +
                             std::string(std::strerror(errno)));
  std::string who;
  // F_GETLK overwrites `whole` with the lock in the way; F_UNLCK means it has gone meanwhile, so
  // no process is named.
  if (fcntl(fd.Get(), F_GETLK, &whole) == 0 && whole.l_type != F_UNLCK)
    who = " (process " + std::to_string(whole.l_pid) + ")";
  throw std::runtime_error(dataDir.string() + " is served already by another server" + who +
                           "; give --shared to serve it from this one too");
}
