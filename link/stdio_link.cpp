/*
 * Carries the call over the process's own standard input and output, raw while it lasts and put
 * back on Close or hang-up.
 */
#include "link/stdio_link.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/unique_fd.h"
#include "link/raw_terminal.h"

namespace {

bool SameFile(int a, int b) {
  struct stat first, second;
  return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

}  // namespace

StdioLink::StdioLink(LineCoding coding)
    : FdLink(STDIN_FILENO, STDOUT_FILENO, coding),
      savedIn_(MakeRaw(STDIN_FILENO)),
      savedOut_(MakeRaw(STDOUT_FILENO)) {}

StdioLink::~StdioLink() {
  Close();
}

// Standard input and output stay open: they belong to the process.
void StdioLink::Release() {
  // Output goes first: when both are one terminal, savedOut_ was read after input had gone raw, so
  // savedIn_ must be applied last.
  RestoreTerminal(STDOUT_FILENO, savedOut_);
  RestoreTerminal(STDIN_FILENO, savedIn_);
  savedIn_ = savedOut_ = std::nullopt;
}

void StdioLink::HangUpLine() {
  Release();
  UniqueFd null{open("/dev/null", O_RDWR | O_CLOEXEC)};
  if (!null) return;
  // Compared before dup2 replaces both, or the caller's line would no longer be there to match.
  if (SameFile(STDERR_FILENO, STDOUT_FILENO) || SameFile(STDERR_FILENO, STDIN_FILENO))
    dup2(null.Get(), STDERR_FILENO);
  dup2(null.Get(), STDIN_FILENO);
  dup2(null.Get(), STDOUT_FILENO);
}
