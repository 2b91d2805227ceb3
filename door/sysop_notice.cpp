/*
 * Gets text to the sysop while no door screen can show it. TellSysopBeforeStart picks the local
 * screen, standard error or silence, using StderrIsStdio to tell whether standard error is the
 * caller's line. WriteWithin stands apart from that choice: it alternates non-blocking writes with
 * polls until the bytes or the time run out. No state is kept between calls.
 */
#include "door/sysop_notice.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

// Device and inode together name a file, so two descriptors opened separately on one terminal
// still match. A closed descriptor fails fstat and matches nothing.
bool SameFile(int a, int b) {
  struct stat first, second;
  return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

bool StderrIsStdio() {
  return SameFile(STDERR_FILENO, STDIN_FILENO) || SameFile(STDERR_FILENO, STDOUT_FILENO);
}

void TellSysopBeforeStart(std::string_view message, bool callerMayBeOnStdio, bool haveTerminal) {
  std::string text = "\r\n" + std::string(message) + "\r\n\r\n";
  if (!callerMayBeOnStdio && haveTerminal) {
    WriteAll(STDOUT_FILENO, "\x1b[2J\x1b[H" + text);  // the local screen, cleared first
  } else if (!callerMayBeOnStdio || !StderrIsStdio()) {
    std::fprintf(stderr, "\n%s\n\n", std::string(message).c_str());
  }
}

// The descriptor may be shared with the BBS: its flags are put back as found.
bool WriteWithin(int fd, std::string_view bytes, std::chrono::milliseconds limit) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  // Without this a full terminal would hold write() past the deadline.
  if (!(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Rounded up, so 0.3 ms left polls for 1 ms and the loop gives up only once the deadline has
    // passed.
    auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || left.count() <= 0) break;
    pollfd ready{fd, POLLOUT, 0};
    poll(&ready, 1, static_cast<int>(left.count()));
  }
  if (!(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags);
  return bytes.empty();
}
