// --check run the way a stdio BBS runs the door: the report is on the
// caller's terminal, which the BBS takes back as soon as the door ends.
#include "app/check_report.h"

#include <gtest/gtest.h>

#include "support/pty_session.h"
#include "support/real_call.h"

namespace {

TEST(CheckReportBinary, OnTheCallersLineTheReportWaitsForAKey) {
  GameDirectory dir;
  PtySession check(dir.path, {"--check", "--stdio"});
  ASSERT_TRUE(check.WaitFor("Press a key to go back to the BBS.")) << check.output;
  EXPECT_NE(check.output.find("Link:           the caller on standard input and output"),
            std::string::npos)
      << check.output;
  EXPECT_EQ(check.Wait(std::chrono::milliseconds(300)), -1) << "it ended without a key";
  check.Send("x");
  EXPECT_GE(check.Wait(), 0) << "a key ends it";
  EXPECT_NE(dir.Read("sandreavers.log").find("--check: Link:"), std::string::npos);
}

}  // namespace
