// The real door on a monotonic clock that stands years past its start, as
// in a time namespace or a long-lived container: past 2^32 ticks an idle
// door still sleeps between its ticks, and the time limit still ends the
// call.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "support/real_call.h"

namespace {
constexpr const char* kUnshare = "/usr/bin/unshare";
constexpr long long kEightYears = 8LL * 365 * 24 * 3600;

// The command run with the monotonic clock moved forward `seconds`.
std::vector<std::string> FarFromBoot(long long seconds, std::vector<std::string> command) {
  std::vector<std::string> argv = {kUnshare, "--time", "--monotonic", std::to_string(seconds),
                                   "--fork"};
  argv.insert(argv.end(), command.begin(), command.end());
  return argv;
}

double CpuSeconds(const rusage& usage) {
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
}  // namespace

TEST(FarFromBoot, AnIdleDoorSleepsAndItsTimeLimitEndsTheCall) {
  GameDirectory dir;
  if (access(kUnshare, X_OK) != 0 || RunProgram(FarFromBoot(1, {"/bin/true"}), dir).first != 0)
    GTEST_SKIP() << "no time namespace here (unshare --time needs CAP_SYS_ADMIN)";
  std::string drop = Door32Sys(2, 3);
  drop.replace(drop.find("\r\n42\r\n"), 6, "\r\n1\r\n");  // a minute for the call
  dir.Write("DOOR32.SYS", drop);
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  rusage before{}, after{};
  getrusage(RUSAGE_CHILDREN, &before);
  Process door(FarFromBoot(kEightYears,
                           {SANDREAVERS_BINARY, "--dropfile", (dir.path / "DOOR32.SYS").string()}),
               dir.path, {{3, pair[1]}});
  close(pair[1]);
  std::string seen;
  ASSERT_TRUE(PlayToMainMenu(pair[0], seen)) << seen;
  // Idle at the menu until the minute is up (each read's guard is shorter).
  const size_t menu = seen.size();
  for (int guards = 0; guards < 4; ++guards)
    if (ReadUntil(pair[0], seen, "Time Limit Exceeded", menu)) break;
  ReadToEnd(pair[0], seen);
  close(pair[0]);
  EXPECT_EQ(door.Wait(std::chrono::seconds(120)), 0);
  getrusage(RUSAGE_CHILDREN, &after);
  EXPECT_NE(seen.find("Time Limit Exceeded", menu), std::string::npos) << seen.substr(menu);
  // A door whose waits are cut short spins through a third of the minute
  // or more.
  EXPECT_LT(CpuSeconds(after) - CpuSeconds(before), 10.0) << "an idle door sleeps";
}
