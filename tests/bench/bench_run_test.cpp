// bench/run, the runner of `make bench`, over stand-in benchmarks that print
// figures at once: a missed goal fails the run, but only after the table
// has shown every figure. (The tests never run the real benchmarks.)
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/scratch_directory.h"

namespace fs = std::filesystem;

namespace {

// One fake benchmark, turned into a script called name. The verdict it prints and the status it
// exits with are set apart, so a case can make them disagree.
struct StandIn {
  const char* name;
  const char* figure;
  const char* verdict;  // met or missed
  int status;
};

// status is the exit status of bench/run, or -1 if the command did not exit normally, which no
// test here expects.
struct RunResult {
  int status;
  std::string table;
};

// Runs bench/run over a build directory holding the stand-ins.
RunResult RunBenchmarks(const std::vector<StandIn>& standIns) {
  ScratchDirectory build("bench-run");
  for (const StandIn& b : standIns) {
    fs::path script = build.path / b.name;
    // The doubled backslashes leave \t and \n for the script's own printf to expand, giving one
    // row with tabs between its fields. The stream is a temporary, so the script is written out
    // and closed before the next statement.
    std::ofstream(script) << "#!/bin/sh\nprintf 'ROW\\t" << b.figure << "\\t1\\t2\\t3\\t"
                          << b.verdict << "\\n'\nexit " << b.status << "\n";
    // A file made by ofstream is not executable, so the owner's execute right has to be added
    // before the run.
    fs::permissions(script, fs::perms::owner_all);
  }
  fs::path out = build.path / "out.txt";
  std::string command = std::string(SANDREAVERS_SOURCE_DIR) + "/bench/run " + build.path.string() +
                        " >" + out.string() + " 2>/dev/null";
  // std::system returns a wait status, not an exit status, so it is taken apart with the wait
  // macros below.
  int status = std::system(command.c_str());
  std::ifstream text(out);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
          std::string(std::istreambuf_iterator<char>(text), {})};
}

}  // namespace

TEST(BenchRun, EveryGoalMetIsSuccess) {
  RunResult run = RunBenchmarks({{"a_bench", "speed", "met", 0}, {"b_bench", "size", "met", 0}});
  EXPECT_EQ(run.status, 0) << run.table;
  EXPECT_NE(run.table.find("All 2 goals met."), std::string::npos) << run.table;
}

TEST(BenchRun, AMissedGoalFailsTheRunAfterTheWholeTable) {
  struct Case {
    const char* what;
    // Placed between two benchmarks that meet their goals, so the row of c_bench shows that the
    // run went on after the miss.
    StandIn missing;
  } cases[] = {
      {"a benchmark that says so by its status", {"b_bench", "size", "missed", 3}},
      {"a figure that says so, whatever the status", {"b_bench", "size", "missed", 0}},
  };
  for (const Case& c : cases) {
    RunResult run = RunBenchmarks(
        {{"a_bench", "speed", "met", 0}, c.missing, {"c_bench", "wake-ups", "met", 0}});
    EXPECT_EQ(run.status, 1) << c.what;
    for (const char* row : {"| speed | 1 | 2 | 3 | met |", "| size | 1 | 2 | 3 | missed |",
                            "| wake-ups | 1 | 2 | 3 | met |"})
      EXPECT_NE(run.table.find(row), std::string::npos) << c.what << "\n" << run.table;
    EXPECT_NE(run.table.find("1 of 3 goals missed."), std::string::npos) << c.what;
  }
}

TEST(BenchRun, ABenchmarkThatFailsFailsTheRun) {
  // b_bench prints a met goal but exits with 2, so the status alone must fail the run.
  RunResult run = RunBenchmarks({{"a_bench", "speed", "met", 0}, {"b_bench", "size", "met", 2}});
  EXPECT_EQ(run.status, 1) << run.table;
  EXPECT_NE(run.table.find("| speed | 1 | 2 | 3 | met |"), std::string::npos) << run.table;
}
