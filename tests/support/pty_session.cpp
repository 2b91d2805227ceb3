/*
 * Starts a program on a pseudo-terminal and drives it by the bytes typed and the text it prints.
 * Reading goes through one poll-and-read step that appends to a single growing output, and the
 * waits search that output. Sending notes the output's length, so a wait for a reply skips what
 * was read before the last send; bytes still unread at that moment count as reply.
 */
#include "support/pty_session.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "support/exec_environment.h"

namespace fs = std::filesystem;

PtySession::PtySession(const fs::path& dir, const std::vector<std::string>& args,
                       const fs::path& program) {
  winsize size{25, 80, 0, 0};
  // Made before the fork: see ExecEnvironment.
  const ExecEnvironment environment("TERM", "xterm");
  std::string binary = program.string();
  std::vector<std::string> copies = args;
  std::vector<char*> argv{binary.data()};
  // These pointers reach into `copies`, which must not change until execve has used them.
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  child_ = forkpty(&master_, nullptr, nullptr, &size);
  if (child_ == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    execve(binary.c_str(), argv.data(), environment.Pointers());
    _exit(127);
  }
}

void PtySession::Resize(int rows, int cols) {
  winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
  ioctl(master_, TIOCSWINSZ, &size);
  kill(child_, SIGWINCH);
}

PtySession::~PtySession() {
  // WNOHANG gives 0 only while the child still runs; one that has ended is reaped by this very
  // call.
  if (child_ > 0 && waitpid(child_, nullptr, WNOHANG) == 0) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

bool PtySession::ReadSome(std::chrono::milliseconds limit) {
  pollfd fd{master_, POLLIN, 0};
  if (poll(&fd, 1, static_cast<int>(limit.count())) <= 0) return false;
  char buffer[4096];
  ssize_t n = read(master_, buffer, sizeof buffer);
  if (n <= 0) return false;
  output.append(buffer, n);
  return true;
}

bool PtySession::WaitFor(std::string_view text, std::chrono::milliseconds limit) {
  return WaitFrom(0, text, limit);
}

bool PtySession::WaitForReply(std::string_view text, std::chrono::milliseconds limit) {
  return WaitFrom(sentAt_, text, limit);
}

bool PtySession::Answer(std::string_view text, std::string_view keys) {
  if (!WaitForReply(text)) return false;
  if (!keys.empty()) Send(keys);
  return true;
}

bool PtySession::WaitFrom(size_t from, std::string_view text, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  // The search comes before the clock, so text already read counts even with a limit of zero.
  while (output.find(text, from) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    ReadSome(left);
  }
  return true;
}

void PtySession::Drain(std::chrono::milliseconds quiet) {
  while (ReadSome(quiet)) {
  }
}

void PtySession::ReadFor(std::chrono::milliseconds span) {
  auto deadline = std::chrono::steady_clock::now() + span;
  // The cast drops part milliseconds, so one is added: with 0.4 ms left, poll waits 1 ms instead
  // of spinning on 0.
  for (auto now = std::chrono::steady_clock::now(); now < deadline;
       now = std::chrono::steady_clock::now())
    ReadSome(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
             std::chrono::milliseconds(1));
}

void PtySession::Send(std::string_view bytes) {
  sentAt_ = output.size();
  (void)!write(master_, bytes.data(), bytes.size());
}

int PtySession::Wait(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    // Keeps reading while it waits: a program whose terminal buffer is full would block in its
    // write and not end.
    ReadSome(std::chrono::milliseconds(20));
    int status = 0;
    if (waitpid(child_, &status, WNOHANG) == child_) {
      // Once reaped, the pid may go to another process, so the destructor must not kill it.
      child_ = -1;
      Drain(std::chrono::milliseconds(50));
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
  }
  return -1;
}

bool PlayToMainMenu(PtySession& game) {
  for (const StartUpScreen& screen : kStartUpScreens)
    if (!game.Answer(screen.shows, screen.answer)) return false;
  return true;
}

bool LoseABattle(PtySession& game) {
  game.Send("f");
  if (!game.WaitForReply("<ENTER>")) return false;
  // At most 600 waits of 100 ms, about a minute.
  for (int i = 0; i < 600; ++i) {
    game.Send("\r");
    if (game.WaitForReply("DEFEATED", std::chrono::milliseconds(100))) return true;
  }
  return false;
}
