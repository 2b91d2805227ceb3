/*
 * Runs password hashes in forked children and collects their answers over pipes. A queued job
 * waits for its time and for one of the places in running_; Start then forks a child that works on
 * its own copy of the job. The owner polls Fds, passes a readable one to Read, and calls Start
 * again once NextStart has come. The lists have no lock, so one thread must make these calls.
 */
#include "server/password_work.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include "server/accounts.h"

namespace {

void Wipe(std::string& secret) {
  // The bytes are zeroed before clear(), which only sets the length and may leave them in the
  // buffer.
  if (!secret.empty()) sodium_memzero(secret.data(), secret.size());
  secret.clear();
}

// The child: the job's answer on the pipe, "1" and the new hash, or "0".
[[noreturn]] void RunJob(const PasswordWork::Job& job, int fd) {
  // The password is in this process's memory: no core file may hold it,
  // and no other process of the user may read it.
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
  prctl(PR_SET_DUMPABLE, 0);
  std::string answer = "0";
  if (job.make) {
    if (std::optional<std::string> hash = HashPassword(job.password)) answer = "1" + *hash;
  } else if (PasswordMatches(job.hash, job.password)) {
    answer = "1";
  }
  (void)!write(fd, answer.data(), answer.size());
  // _exit runs no exit handlers and flushes no stdio buffers, which are the server's, copied by
  // the fork.
  _exit(0);
}

}  // namespace

PasswordWork::~PasswordWork() {
  for (const Running& child : running_) kill(child.pid, SIGKILL);
  for (Job& job : queued_) Wipe(job.password);
}

void PasswordWork::Queue(Job job) {
  queued_.push_back(std::move(job));
  Start();
}

void PasswordWork::Cancel(uint64_t id) {
  for (auto job = queued_.begin(); job != queued_.end();)
    if (job->id == id) {
      Wipe(job->password);
      job = queued_.erase(job);
    } else {
      ++job;
    }
  std::erase_if(running_, [&](const Running& child) {
    if (child.id != id) return false;
    kill(child.pid, SIGKILL);
    return true;
  });
}

void PasswordWork::Start() {
  Clock::time_point now = Clock::now();
  for (auto job = queued_.begin(); job != queued_.end() && running_.size() < kAtOnce;) {
    // A job whose time has not come is stepped over, so one queued later may start before it.
    if (StartsAt(*job) > now) {
      ++job;
      continue;
    }
    int ends[2];
    // The job is still queued when the pipe or the fork fails, so a later Start tries it again.
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    UniqueFd reading{ends[0]}, writing{ends[1]};
    pid_t pid = fork();
    if (pid == 0) RunJob(*job, writing.Get());
    if (pid < 0) return;
    // The server's writing end closes as this pass ends; were it kept open, Read would never see
    // the end of the child's answer.
    running_.push_back({job->id, pid, std::move(reading), {}});
    Wipe(job->password);
    job = queued_.erase(job);
  }
}

std::vector<int> PasswordWork::Fds() const {
  std::vector<int> fds;
  for (const Running& child : running_) fds.push_back(child.fd.Get());
  return fds;
}

std::optional<PasswordWork::Result> PasswordWork::Read(int fd) {
  auto child = std::find_if(running_.begin(), running_.end(),
                            [&](const Running& running) { return running.fd.Get() == fd; });
  if (child == running_.end()) return std::nullopt;
  char bytes[256];
  ssize_t got;
  while ((got = read(fd, bytes, sizeof bytes)) > 0 && child->got.size() < 1024)
    child->got.append(bytes, static_cast<size_t>(got));
  // The child is not done yet: what it wrote so far stays in child->got for the next call.
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return std::nullopt;
  Result result{child->id, !child->got.empty() && child->got[0] == '1',
                child->got.empty() ? "" : child->got.substr(1)};
  running_.erase(child);
  Start();
  return result;
}

std::optional<PasswordWork::Clock::time_point> PasswordWork::NextStart() const {
  // With the places full, time alone can start nothing; Read calls Start when a child is done.
  if (running_.size() >= kAtOnce) return std::nullopt;
  std::optional<Clock::time_point> next;
  for (const Job& job : queued_)
    if (Clock::time_point at = StartsAt(job); !next || at < *next) next = at;
  return next;
}

PasswordWork::Clock::time_point PasswordWork::StartsAt(const Job& job) const {
  return gate_ ? std::max(job.notBefore, gate_(job)) : job.notBefore;
}

std::vector<uint64_t> PasswordWork::Ids() const {
  std::vector<uint64_t> ids;
  for (const Job& job : queued_) ids.push_back(job.id);
  for (const Running& child : running_) ids.push_back(child.id);
  return ids;
}
