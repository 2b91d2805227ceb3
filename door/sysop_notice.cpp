#include "door/sysop_notice.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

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
