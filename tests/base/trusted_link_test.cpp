#include "base/trusted_link.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "support/other_user.h"
#include "support/scratch_directory.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobodyUid = kNobody.uid;

class TrustedLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!CanActAsOthers()) GTEST_SKIP() << "needs to give links to another account";
    fs::permissions(dir, fs::perms(0755));
    fs::create_directory(dir / "game");
    fs::create_directory(dir / "elsewhere");
    std::ofstream(dir / "elsewhere" / "users.lst") << "\"Ann\"\r\n";
  }
  // A link at `at` (under the scratch directory) to `target`, owned by `owner`.
  void Link(const char* at, const fs::path& target, uid_t owner) {
    fs::create_symlink(target, dir / at);
    ASSERT_EQ(lchown((dir / at).c_str(), owner, static_cast<gid_t>(-1)), 0);
  }
  ScratchDirectory scratch{"links"};
  fs::path dir = scratch.path;
};

// The sysop's (here root's) links are followed to the end, relative ones
// from the link's own directory.
TEST_F(TrustedLinks, TheDoorsOwnAndRootsLinksAreFollowed) {
  Link("game/USER.LST", "../elsewhere/step", 0);
  Link("elsewhere/step", "users.lst", 0);
  FollowedPath followed = FollowTrustedLinks(dir / "game" / "USER.LST");
  EXPECT_EQ(followed.refusal, "");
  EXPECT_EQ(followed.path, dir / "elsewhere" / "users.lst");
}

// A link planted by another account is refused wherever it stands on the
// way: the file itself, a later link of its chain, a directory of the path.
TEST_F(TrustedLinks, ALinkOfAnotherAccountIsRefusedByName) {
  struct Case {
    const char* file;     // the path the door opens, under the scratch directory
    const char* planted;  // the link that is refused
  } cases[] = {
      {"game/USER.LST", "game/USER.LST"},
      {"game/GAME.DAT", "game/hop"},
      {"game/sub/SCORE.BLT", "game/sub"},
  };
  Link("game/USER.LST", "../elsewhere/users.lst", kNobodyUid);
  Link("game/GAME.DAT", "hop", 0);
  Link("game/hop", "../elsewhere/users.lst", kNobodyUid);
  Link("game/sub", "../elsewhere", kNobodyUid);
  for (const Case& c : cases) {
    FollowedPath followed = FollowTrustedLinks(dir / c.file);
    EXPECT_EQ(followed.refusal,
              (dir / c.planted).string() + " is a link owned by nobody; not followed")
        << c.file;
  }
}

// The owner of a directory could replace anything in it, so the links it
// holds there are as good as the door's; and for a door that runs as that
// account, its own links are.
TEST_F(TrustedLinks, TheDirectorysOwnerAndTheDoorsUserAreTrusted) {
  ASSERT_EQ(chown((dir / "game").c_str(), kNobodyUid, static_cast<gid_t>(-1)), 0);
  Link("game/USER.LST", "../elsewhere/users.lst", kNobodyUid);
  EXPECT_EQ(FollowTrustedLinks(dir / "game" / "USER.LST").refusal, "");
  ASSERT_EQ(chown((dir / "game").c_str(), 0, static_cast<gid_t>(-1)), 0);
  const std::string link = (dir / "game" / "USER.LST").string();
  EXPECT_EQ(RunAs(kNobody, [&] { return FollowTrustedLinks(link).refusal.empty() ? 0 : 1; }), 0);
  EXPECT_NE(FollowTrustedLinks(link).refusal, "") << "root does not follow nobody's link";
}

TEST_F(TrustedLinks, AMissingPartEndsTheWalkAndALoopIsRefused) {
  Link("game/GAME.DAT", "../elsewhere/none/GAME.DAT", 0);
  FollowedPath missing = FollowTrustedLinks(dir / "game" / "GAME.DAT");
  EXPECT_EQ(missing.refusal, "");
  EXPECT_EQ(missing.path, dir / "elsewhere" / "none" / "GAME.DAT");
  Link("game/A", "B", 0);
  Link("game/B", "A", 0);
  EXPECT_NE(FollowTrustedLinks(dir / "game" / "A").refusal.find("cannot follow"),
            std::string::npos);
}

}  // namespace
