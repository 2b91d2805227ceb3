#pragma once
// The caller on the door's standard input and output: a pseudo-terminal or
// pipes the BBS made, which handles the network side itself.
#include <termios.h>

#include <optional>

#include "link/fd_link.h"

class StdioLink : public FdLink {
 public:
  // A terminal on stdin or stdout is switched to raw mode for the call.
  explicit StdioLink(LineCoding coding);
  ~StdioLink() override;

 private:
  // Lets go of the caller's side: standard input and output (and standard
  // error when it is the same line) are left open on /dev/null.
  void HangUpLine() override;
  void Release() override;

  std::optional<termios> savedIn_, savedOut_;
};
