#include "door/stdio_link.h"

#include <unistd.h>

#include "door/raw_terminal.h"

StdioLink::StdioLink(LineCoding coding)
    : FdLink(STDIN_FILENO, STDOUT_FILENO, coding),
      savedIn_(MakeRaw(STDIN_FILENO)),
      savedOut_(MakeRaw(STDOUT_FILENO)) {}

StdioLink::~StdioLink() {
  Close();
}

// Standard input and output stay open: they belong to the process.
void StdioLink::Release() {
  RestoreTerminal(STDOUT_FILENO, savedOut_);
  RestoreTerminal(STDIN_FILENO, savedIn_);
  savedIn_ = savedOut_ = std::nullopt;
}
