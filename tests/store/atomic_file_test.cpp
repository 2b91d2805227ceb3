// Replacing a game file keeps what the sysop set up around it: links,
// owner, group and mode; and a finished replacement is on the disk.
#include "store/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "support/scratch_directory.h"

namespace fs = std::filesystem;

namespace {

// Every descriptor flushed while a test records them: the file behind it.
bool recordFlushes = false;
std::vector<struct stat> flushed;

}  // namespace

// Stands in for the C library's fsync in this test program, to see what
// the replacement flushes.
extern "C" int fsync(int fd) {
  if (recordFlushes) {
    struct stat info {};
    if (fstat(fd, &info) == 0) flushed.push_back(info);
  }
  return static_cast<int>(syscall(SYS_fsync, fd));
}

namespace {

class AtomicFile : public ::testing::Test {
 protected:
  static std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void Write(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
  }
  // One file replaced alone, as a save replaces its set.
  static void Replace(const fs::path& file, std::string_view bytes) {
    FileReplacement replacement;
    replacement.Add(file, bytes);
    replacement.Commit();
  }
  // The names in a directory, hidden ones included.
  static std::vector<std::string> Names(const fs::path& where) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(where))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  ScratchDirectory scratch{"atomic"};
  fs::path dir = scratch.path;
};

// A bulletin the BBS reads through a link, a GAME.DAT linked by a relative
// path, and a link whose target does not exist yet.
TEST_F(AtomicFile, LinksAreWrittenThroughAndStayLinks) {
  fs::create_directories(dir / "bbs" / "bulletins");
  const fs::path bulletin = dir / "bbs" / "bulletins" / "score.blt";
  Write(bulletin, "old bulletin");
  fs::create_directories(dir / "game");
  fs::create_symlink(bulletin, dir / "game" / "SCORE.BLT");
  Write(dir / "game" / "players.dat", "old records");
  fs::create_symlink("players.dat", dir / "game" / "GAME.DAT");
  fs::create_symlink("../bbs/users.lst", dir / "game" / "USER.LST");

  FileReplacement files;
  files.Add(dir / "game" / "SCORE.BLT", "new bulletin");
  files.Add(dir / "game" / "GAME.DAT", "new records");
  files.Add(dir / "game" / "USER.LST", "new users");
  files.Commit();

  for (const char* link : {"SCORE.BLT", "GAME.DAT", "USER.LST"})
    EXPECT_TRUE(fs::is_symlink(dir / "game" / link)) << link;
  EXPECT_EQ(Read(bulletin), "new bulletin");
  EXPECT_EQ(Read(dir / "game" / "players.dat"), "new records");
  EXPECT_EQ(Read(dir / "bbs" / "users.lst"), "new users");
  EXPECT_EQ(Names(dir / "bbs" / "bulletins"), std::vector<std::string>{"score.blt"});
  EXPECT_EQ(Names(dir / "game"),
            (std::vector<std::string>{"GAME.DAT", "SCORE.BLT", "USER.LST", "players.dat"}));
}

TEST_F(AtomicFile, LeftoversAreClearedBesideTheLinksTarget) {
  fs::create_directories(dir / "elsewhere");
  fs::create_symlink(dir / "elsewhere" / "score.blt", dir / "SCORE.BLT");
  Write(dir / "elsewhere" / ".score.blt.sandreavers-Xy12Zw", "half");
  Write(dir / "elsewhere" / "score.blt.bak", "the sysop's");
  RemoveLeftoverTemps(dir / "SCORE.BLT");
  EXPECT_EQ(Names(dir / "elsewhere"), std::vector<std::string>{"score.blt.bak"});

  // Several files at once, in two directories: each its own leftovers.
  Write(dir / "elsewhere" / ".score.blt.sandreavers-Xy12Zw", "half");
  Write(dir / "elsewhere" / ".GAME.DAT.sandreavers-Xy12Zw", "not beside GAME.DAT");
  Write(dir / ".GAME.DAT.sandreavers-Ab34Cd", "half");
  Write(dir / ".score.blt.sandreavers-Ab34Cd", "not beside score.blt");
  const fs::path files[] = {dir / "GAME.DAT", dir / "SCORE.BLT"};
  RemoveLeftoverTemps(files);
  EXPECT_EQ(Names(dir / "elsewhere"),
            (std::vector<std::string>{".GAME.DAT.sandreavers-Xy12Zw", "score.blt.bak"}));
  EXPECT_TRUE(fs::exists(dir / ".score.blt.sandreavers-Ab34Cd"));
  EXPECT_FALSE(fs::exists(dir / ".GAME.DAT.sandreavers-Ab34Cd"));
}

TEST_F(AtomicFile, ALinkLoopIsAnErrorNamingTheFile) {
  fs::create_symlink("B", dir / "A");
  fs::create_symlink("A", dir / "B");
  try {
    Replace(dir / "A", "x");
    ADD_FAILURE() << "wrote through a loop";
  } catch (const FileError& error) {
    EXPECT_EQ(error.file, dir / "A");
  }
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"A", "B"}));
}

// Nodes of one BBS run as different users of one group: the file a save
// leaves must still be theirs.
TEST_F(AtomicFile, OwnerGroupAndModeAreKept) {
  const fs::path file = dir / "GAME.DAT";
  Write(file, "old");
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  std::vector<gid_t> groups(static_cast<size_t>(getgroups(0, nullptr)) + 1);
  groups.resize(static_cast<size_t>(getgroups(static_cast<int>(groups.size()), groups.data())));
  uid_t owner = geteuid();
  gid_t group = getegid();
  if (geteuid() == 0) {
    owner = group = 65534;  // nobody, nogroup
  } else {
    for (gid_t other : groups)
      if (other != getegid()) group = other;
  }
  ASSERT_EQ(chown(file.c_str(), owner, group), 0);
  Replace(file, "new");
  struct stat now {};
  ASSERT_EQ(stat(file.c_str(), &now), 0);
  EXPECT_EQ(Read(file), "new");
  EXPECT_EQ(now.st_mode & 07777, 0640u);
  EXPECT_EQ(now.st_gid, group);
  EXPECT_EQ(now.st_uid, owner);
  if (owner == geteuid() && group == getegid())
    GTEST_SKIP() << "no other user or group to try: only the mode was checked";
}

TEST_F(AtomicFile, TheDirectoryIsFlushedAfterTheRename) {
  fs::create_directories(dir / "target");
  fs::create_symlink(dir / "target" / "score.blt", dir / "SCORE.BLT");
  flushed.clear();
  recordFlushes = true;
  Replace(dir / "SCORE.BLT", "new");
  recordFlushes = false;
  struct stat file {
  }, target{};
  ASSERT_EQ(stat((dir / "SCORE.BLT").c_str(), &file), 0);
  ASSERT_EQ(stat((dir / "target").c_str(), &target), 0);
  auto same = [](const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  };
  ASSERT_EQ(flushed.size(), 2u);
  EXPECT_TRUE(S_ISREG(flushed[0].st_mode));
  EXPECT_TRUE(same(flushed[0], file)) << "the new file first";
  EXPECT_TRUE(same(flushed[1], target)) << "then the directory it was renamed in";
}

}  // namespace
