// The claim on a node's number: one holder at a time, a lock file no other
// account can open, a holder that others can name, and a claim a server
// hands to its node across fork and exec.
#include "door/node_claim.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "support/other_user.h"
#include "support/scratch_directory.h"

namespace fs = std::filesystem;

namespace {
struct stat StatOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info;
}
}  // namespace

TEST(NodeClaim, OneHolderANumberInALockFileOnlyTheGroupMayOpen) {
  ScratchDirectory game("claim");
  ASSERT_EQ(chmod(game.path.c_str(), 02775), 0);
  NodeClaim first = ClaimNode(game.path, 1);
  ASSERT_TRUE(first) << first.why;
  struct stat lock = StatOf(NodeLockPath(game.path, 1));
  EXPECT_EQ(lock.st_mode & 07777, 0660u);
  EXPECT_EQ(lock.st_gid, StatOf(game.path).st_gid);
  EXPECT_EQ(StatOf(game.path / "nodes").st_mode & 07777, 02770u);

  NodeClaim again = ClaimNode(game.path, 1);
  EXPECT_EQ(again.state, NodeClaim::State::kHeld);
  EXPECT_EQ(again.why, NodeLockPath(game.path, 1).string() + ": another call holds this node");
  EXPECT_TRUE(NodeHeld(game.path, 1));
  EXPECT_TRUE(ClaimNode(game.path, 2)) << "each number its own";
  first.fd.Reset();
  EXPECT_FALSE(NodeHeld(game.path, 1));
  EXPECT_TRUE(ClaimNode(game.path, 1)) << "free once its call ends";
}

// A number whose lock file is no plain file of the group is passed over,
// never locked through a link nor waited for.
TEST(NodeClaim, ALockFileThatIsNotFitIsNamed) {
  struct Case {
    const char* what;
    void (*plant)(const fs::path& lock);
    const char* says;
    bool needsRoot;
  } cases[] = {
      {"a FIFO", [](const fs::path& lock) { mkfifo(lock.c_str(), 0660); }, "not a regular file",
       false},
      {"a link", [](const fs::path& lock) { fs::create_symlink("/etc/passwd", lock); },
       "a link is there", false},
      {"another user's file that anyone may open",
       [](const fs::path& lock) {
         std::ofstream(lock) << "";
         chmod(lock.c_str(), 0666);
         (void)!chown(lock.c_str(), kNobody.uid, kNobody.gid);
       },
       "others may open it (and so hold the node); its owner, nobody, should make it mode 660",
       true},
  };
  for (const Case& c : cases) {
    if (c.needsRoot && !CanActAsOthers()) continue;
    ScratchDirectory game("claim");
    fs::create_directory(game.path / "nodes");
    c.plant(NodeLockPath(game.path, 1));
    NodeClaim claim = ClaimNode(game.path, 1);
    EXPECT_EQ(claim.state, NodeClaim::State::kUnusable) << c.what;
    EXPECT_EQ(claim.why, NodeLockPath(game.path, 1).string() + ": " + c.says) << c.what;
  }
}

// The server claims, its node inherits the claim on kHandedClaimFd and
// marks itself; the server's own copy closed, the node still holds it, and
// anyone can learn the node's process.
TEST(NodeClaim, AHandedClaimStaysWithTheNodeThatNamesItself) {
  ScratchDirectory game("claim");
  NodeClaim server = ClaimNode(game.path, 4);
  ASSERT_TRUE(server) << server.why;
  int ready[2], stop[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(stop), 0);
  pid_t node = fork();
  if (node == 0) {
    close(ready[0]);
    close(stop[1]);
    dup2(server.fd.Get(), kHandedClaimFd);
    server.fd.Reset();
    NodeClaim mine = ClaimNodeForCall(game.path, 4);
    char said = mine && (fcntl(kHandedClaimFd, F_GETFD) & FD_CLOEXEC) ? '1' : '0';
    (void)!write(ready[1], &said, 1);
    (void)!read(stop[0], &said, 1);
    _exit(0);
  }
  close(ready[1]);
  close(stop[0]);
  server.fd.Reset();
  char said = 0;
  ASSERT_EQ(read(ready[0], &said, 1), 1);
  EXPECT_EQ(said, '1') << "the node took the claim it was handed, kept from its children";
  EXPECT_EQ(ClaimNode(game.path, 4).state, NodeClaim::State::kHeld);
  EXPECT_EQ(NodeHolder(game.path, 4), node);
  EXPECT_EQ(NodeHolder(game.path, 5), std::nullopt);
  close(stop[1]);
  waitpid(node, nullptr, 0);
  close(ready[0]);
  EXPECT_EQ(NodeHolder(game.path, 4), std::nullopt);
  EXPECT_TRUE(ClaimNode(game.path, 4));
}
