// The watch command's pieces: which files in nodes/ are nodes' sockets, and
// the table of the nodes in use.
#include "watch/watch.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "support/scratch_directory.h"
#include "watch/node_socket.h"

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
      NodesInUse({{1, "Blade", 42, "the main menu"}, {12, "S\x82n", -3, "a battle"}});  // CP437 é
  EXPECT_EQ(table,
            "Node  Player                      Minutes  Doing\n"
            "   1  Blade                            42  the main menu\n"
            "  12  S\xc3\xa9n                              -3  a battle\n");
}

namespace {
// Something listening where a node's socket is, which answers `says` to
// the one connection it takes (or nothing, when it takes none).
struct FakeNode {
  FakeNode(const fs::path& path, const std::string& says) {
    fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    listen(fd, 1);
    answer = says;
  }
  ~FakeNode() { close(fd); }
  void Answer() {
    int peer = accept(fd, nullptr, nullptr);
    EXPECT_EQ(write(peer, answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
    close(peer);
  }
  int fd;
  std::string answer;
};
}  // namespace

// Asking a node always ends: a node that never answers is given up after a
// few seconds, and what a node that is no node says cannot reach the
// sysop's terminal as control codes.
TEST(WatchCommand, AskingANodeEndsAndShowsNoControlCodes) {
  ScratchDirectory game("watch");
  fs::path path = game.path / "1.sock";
  {
    FakeNode silent(path, "");
    NodeAnswer answer = ReadAnswer(ConnectToNode(path));
    EXPECT_FALSE(answer.status);
    EXPECT_EQ(answer.problem, "the node does not answer");
    EXPECT_EQ(answer.fd.Get(), -1);
  }
  fs::remove(path);
  FakeNode strange(path, "\x1b]0;owned\x07\x1b[2Jno status here\n");
  // The connection waits in the listener's queue until the fake answers.
  std::thread answering([&] { strange.Answer(); });
  NodeAnswer answer = ReadAnswer(ConnectToNode(path));
  answering.join();
  EXPECT_FALSE(answer.status);
  EXPECT_EQ(answer.problem.find('\x1b'), std::string::npos) << answer.problem;
  EXPECT_NE(answer.problem.find("no status here"), std::string::npos) << answer.problem;
}
