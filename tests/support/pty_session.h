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
  // The same for the output since the last Send: the program's answer to it.
  bool WaitForReply(std::string_view text,
                    std::chrono::milliseconds limit = std::chrono::seconds(30));
  // Waits for `text` in the reply, then types `keys`; false when it never
  // shows (and nothing is typed).
  bool Answer(std::string_view text, std::string_view keys);
  // Reads whatever arrives within `quiet`.
  void Drain(std::chrono::milliseconds quiet);
  // Reads whatever arrives for the whole of `span`.
  void ReadFor(std::chrono::milliseconds span);
  void Send(std::string_view bytes);
  // Gives the terminal a new size, as a window's resize does (the program
  // gets SIGWINCH).
  void Resize(int rows, int cols);
  // Waits for the program to end; its exit status, or -1 when it did not.
  int Wait(std::chrono::milliseconds limit = std::chrono::seconds(10));

  pid_t Pid() const { return child_; }

  std::string output;

 private:
  bool ReadSome(std::chrono::milliseconds limit);
  bool WaitFrom(size_t from, std::string_view text, std::chrono::milliseconds limit);
  int master_ = -1;
  size_t sentAt_ = 0;  // the output's length at the last Send
  pid_t child_ = -1;
};

// Answers each start-up screen once it shows, until the main menu's key line
// shows.
bool PlayToMainMenu(PtySession& game);

// From the main menu: a fight in which ENTER every tenth of a second starts
// each bar and stops it a few columns in, so every blow misses and the Riff
// Raff wins. Whether the defeat showed.
bool LoseABattle(PtySession& game);
