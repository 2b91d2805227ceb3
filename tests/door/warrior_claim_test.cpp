// One warrior, one call: the lock a call holds on its warrior, named by a
// hash of the warrior's key, which says which node holds it.
#include "door/warrior_claim.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/other_user.h"
#include "support/scratch_directory.h"

TEST(WarriorClaim, OneCallAWarriorAndTheSecondLearnsTheNode) {
  ScratchDirectory game("warrior");
  WarriorClaim first = ClaimWarrior(game.path, "[a]Bob", 7);
  ASSERT_TRUE(first) << first.why;
  for (std::string_view same : {"[a]Bob", "[A]BOB", " [a]bob "}) {
    WarriorClaim again = ClaimWarrior(game.path, same, 3);
    EXPECT_EQ(again.state, WarriorClaim::State::kHeld) << same;
    EXPECT_EQ(again.heldBy, 7) << same;
  }
  for (std::string_view other : {"[b]Bob", "Bob", "[a]Bobby"})
    EXPECT_TRUE(ClaimWarrior(game.path, other, 3)) << other;
  EXPECT_EQ(WarriorLockPath(game.path, "[a]Bob").filename().string().size(),
            std::string("warrior-.lock").size() + 32);
  first.fd.Reset();
  EXPECT_TRUE(ClaimWarrior(game.path, "[a]Bob", 3)) << "free once its call ends";
}

// A call on node 0 (local play) and one on the highest number both hold
// their warrior, and two claims on one node's number still exclude each
// other.
TEST(WarriorClaim, EveryNodeNumberHolds) {
  ScratchDirectory game("warrior");
  for (long node : {0L, 1L, 9999L}) {
    WarriorClaim first = ClaimWarrior(game.path, "Ann", node);
    ASSERT_TRUE(first) << node << ": " << first.why;
    WarriorClaim again = ClaimWarrior(game.path, "Ann", node);
    EXPECT_EQ(again.state, WarriorClaim::State::kHeld) << node;
    EXPECT_EQ(again.heldBy, node);
  }
}

// Another account that plants a link or a FIFO where the lock file goes
// gets the warrior refused with the reason, never a lock taken through it
// nor a wait.
TEST(WarriorClaim, ALinkOrFifoInItsPlaceIsRefused) {
  ScratchDirectory game("warrior");
  ASSERT_EQ(mkdir((game.path / "nodes").c_str(), 0770), 0);
  std::filesystem::path lock = WarriorLockPath(game.path, "Ann");
  ASSERT_EQ(symlink("/etc/passwd", lock.c_str()), 0);
  WarriorClaim linked = ClaimWarrior(game.path, "Ann", 1);
  EXPECT_EQ(linked.state, WarriorClaim::State::kUnusable);
  EXPECT_NE(linked.why.find("a link is there"), std::string::npos) << linked.why;
  ASSERT_EQ(unlink(lock.c_str()), 0);
  ASSERT_EQ(mkfifo(lock.c_str(), 0660), 0);
  WarriorClaim fifo = ClaimWarrior(game.path, "Ann", 1);
  EXPECT_EQ(fifo.state, WarriorClaim::State::kUnusable);
  EXPECT_NE(fifo.why.find("not a regular file"), std::string::npos) << fifo.why;
}
