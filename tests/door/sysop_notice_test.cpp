// A word for the sysop never holds the door at a terminal nobody reads.
#include "door/sysop_notice.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

using namespace std::chrono_literals;

namespace {

TEST(WriteWithin, GivesUpOnAFullLineAndLeavesItsFlagsAsFound) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  EXPECT_TRUE(WriteWithin(ends[1], "node 1 ended\n", 1s));
  char got[32] = {};
  ASSERT_EQ(read(ends[0], got, sizeof got), 13);
  EXPECT_EQ(std::string(got), "node 1 ended\n");

  // Filled up the way a terminal nobody reads fills.
  fcntl(ends[1], F_SETFL, O_NONBLOCK);
  const std::string block(4096, 'x');
  while (write(ends[1], block.data(), block.size()) > 0) {
  }
  while (write(ends[1], "x", 1) > 0) {
  }
  fcntl(ends[1], F_SETFL, 0);
  EXPECT_FALSE(WriteWithin(ends[1], "the BBS ends the call\n", 10ms));
  EXPECT_EQ(fcntl(ends[1], F_GETFL) & O_NONBLOCK, 0) << "blocking again, as it was";
  close(ends[0]);
  close(ends[1]);
}

}  // namespace
