#pragma once
// Runs the real binary on a pseudo-terminal, as a sysop at a terminal would.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/game_directory.h"

class PtySession {
 public:
  // Starts the binary (the door's own unless named) with `args` in `dir` on
  // an 80 x 25 terminal.
  PtySession(const std::filesystem::path& dir, const std::vector<std::string>& args,
             const std::filesystem::path& binary = SANDREAVERS_BINARY);
  ~PtySession();

  // Reads until `text` has appeared in the output or `limit` passes.
  bool WaitFor(std::string_view text, std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Reads whatever arrives within `quiet`.
  void Drain(std::chrono::milliseconds quiet);
  // Reads whatever arrives for the whole of `span`.
  void ReadFor(std::chrono::milliseconds span);
  void Send(std::string_view bytes);
  // Waits for the program to end; its exit status, or -1 when it did not.
  int Wait(std::chrono::milliseconds limit = std::chrono::seconds(10));

  pid_t Pid() const { return child_; }

  std::string output;

 private:
  bool ReadSome(std::chrono::milliseconds limit);
  int master_ = -1;
  pid_t child_ = -1;
};

// Answers the start-up screens (any key, the warning's Y, no instructions)
// until the main menu's key line shows.
bool PlayToMainMenu(PtySession& game);
