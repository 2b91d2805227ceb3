#include "base/bounded_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "support/odd_files.h"
#include "support/scratch_directory.h"

namespace fs = std::filesystem;

namespace {

// Files in the place of the one the door reads, each refused at once by
// name: none blocks, none is read into memory without end.
TEST(ReadBoundedFile, OddFilesAreRefusedByName) {
  ScratchDirectory scratch{"odd"};
  const fs::path file = scratch.path / "GAME.DAT";
  const std::pair<OddFile, size_t> cases[] = {
      {kFifo, kMegabyte},
      {kLinkToDevZero, kMegabyte},
      {{[](const fs::path& f) { fs::create_directory(f); }, "not a file but a directory"},
       kMegabyte},
      {kHugeFile, 256 * kMegabyte},
      {kFileOver64K, 64 * kKilobyte},
  };
  for (const auto& [odd, limit] : cases) {
    fs::remove_all(file);
    odd.make(file);
    BoundedRead read = ReadBoundedFile(file, limit);
    EXPECT_EQ(read.outcome, BoundedRead::kRefused) << odd.reason;
    EXPECT_EQ(read.reason, odd.reason);
    EXPECT_EQ(read.bytes, "");
  }
}

TEST(ReadBoundedFile, ReadsAWholeFileUpToItsLimitAndTellsAMissingOne) {
  ScratchDirectory scratch{"bounded"};
  const fs::path file = scratch.path / "DELAY.DAT";
  EXPECT_EQ(ReadBoundedFile(file, 64).outcome, BoundedRead::kMissing);
  const std::string full(64, 'x');
  std::ofstream(file) << full;
  BoundedRead read = ReadBoundedFile(file, 64);
  EXPECT_EQ(read.outcome, BoundedRead::kRead);
  EXPECT_EQ(read.bytes, full);
  std::ofstream(file, std::ios::trunc);
  EXPECT_EQ(ReadBoundedFile(file, 64).bytes, "");
}

// A read into memory it does not clear gives the same bytes, also when
// the file holds more than its size says and the buffer grows as it reads.
TEST(ReadBoundedFile, ReadsTheSameBytesIntoAnUnclearedBuffer) {
  ScratchDirectory scratch{"bounded"};
  const fs::path file = scratch.path / "GAME.DAT";
  std::string full;
  for (int i = 0; i < 5000; ++i) full += std::to_string(i) + ",";
  std::ofstream(file) << full;
  BoundedReadOf<FileBytes> read = ReadBoundedFile<FileBytes>(file, full.size());
  ASSERT_EQ(read.outcome, BoundedRead::kRead);
  EXPECT_EQ(read.bytes.View(), full);
  EXPECT_EQ(ReadBoundedFile<FileBytes>(file, full.size() - 1).outcome, BoundedRead::kRefused);

  const BoundedRead maps = ReadBoundedFile("/proc/self/maps", 1 << 20);
  ASSERT_EQ(maps.outcome, BoundedRead::kRead);
  const BoundedReadOf<FileBytes> grown = ReadBoundedFile<FileBytes>("/proc/self/maps", 1 << 20);
  ASSERT_EQ(grown.outcome, BoundedRead::kRead);
  EXPECT_GT(grown.bytes.size(), 1u);
  EXPECT_EQ(grown.bytes.View().substr(0, 12), maps.bytes.substr(0, 12));
}

// /proc's files say they are empty and hold more: the limit still holds.
TEST(ReadBoundedFile, AFileLongerThanItsSizeSaysStopsAtTheLimit) {
  BoundedRead read = ReadBoundedFile("/proc/self/maps", 16);
  EXPECT_EQ(read.outcome, BoundedRead::kRefused);
  EXPECT_EQ(read.reason, "longer than 16 bytes");
}

}  // namespace
