// The watch command's pieces: which files in nodes/ are nodes' sockets, and
// the table of the nodes in use.
#include "app/watch.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/scratch_directory.h"

namespace fs = std::filesystem;

TEST(WatchCommand, TakesOnlyTheNamesNodesGiveTheirSockets) {
  ScratchDirectory game("watch");
  fs::create_directories(game.path / "nodes" / "4");  // the server's folder for node 4
  for (const char* name : {"12.sock", "3.sock", "07.sock", "x.sock", "2.sock.bak", "0.sock", "5"})
    std::ofstream(game.path / "nodes" / name);
  std::string problem;
  EXPECT_EQ(NodeSockets(game.path, problem), (std::vector<int>{3, 12}));
  EXPECT_EQ(problem, "");
  ScratchDirectory empty("watch");
  EXPECT_EQ(NodeSockets(empty.path, problem), std::vector<int>{});
  EXPECT_EQ(problem, "") << "no nodes/ yet is no problem: nobody has played";
}

TEST(WatchCommand, TheTableLinesUpTheNodesAndShowsNamesAsTheScreenDoes) {
  std::string table =
      NodeTable({{1, "Blade", 42, "the main menu"}, {12, "S\x82n", -3, "a battle"}});  // CP437 é
  EXPECT_EQ(table,
            "Node  Player                      Minutes  Doing\n"
            "   1  Blade                            42  the main menu\n"
            "  12  S\xc3\xa9n                              -3  a battle\n");
}
