#pragma once
// The server's password hashing, away from its loop: each hash runs in a
// child process of its own (forked, so the password never crosses a pipe),
// at most a few at once, the rest queued. A hash takes tens of megabytes
// and a tenth of a second; in a child, a flood of logins costs the server
// neither its memory nor the other callers' turns, and the machine at most
// the few hashes running.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/unique_fd.h"
#include "server/peer_address.h"

class PasswordWork {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr size_t kAtOnce = 2;

  struct Job {
    uint64_t id = 0;
    bool make = false;     // true: hash a new password; false: check it against `hash`
    std::string password;  // wiped once the job is handed to its child
    std::string hash;
    Clock::time_point notBefore{};  // the job waits until then at least
    std::string name;               // whose login it is, for the gate
    PeerAddress address;
  };
  // When a job may start at the soonest, asked again at every start: the
  // failures of the job's name and address since it was queued count too.
  using Gate = std::function<Clock::time_point(const Job&)>;
  struct Result {
    uint64_t id = 0;
    bool ok = false;   // the password matches, or the new hash was made
    std::string hash;  // the new hash
  };

  explicit PasswordWork(Gate gate = {}) : gate_(std::move(gate)) {}
  PasswordWork(const PasswordWork&) = delete;
  PasswordWork& operator=(const PasswordWork&) = delete;
  ~PasswordWork();

  void Queue(Job job);
  // Forgets the job (its caller went); a child running it is killed.
  void Cancel(uint64_t id);
  // Starts what may start now.
  void Start();
  // The pipes of the running children, to poll for reading.
  std::vector<int> Fds() const;
  // Reads the child behind `fd`; its result once it is done.
  std::optional<Result> Read(int fd);
  // The jobs queued or running.
  std::vector<uint64_t> Ids() const;
  // The next moment a queued job may start, when one waits for its time.
  std::optional<Clock::time_point> NextStart() const;

 private:
  struct Running {
    uint64_t id;
    pid_t pid;
    UniqueFd fd;
    std::string got;
  };
  Clock::time_point StartsAt(const Job& job) const;
  Gate gate_;
  std::deque<Job> queued_;
  std::vector<Running> running_;
};
