// The node's socket in the game directory: made owner-only, replacing
// whatever socket is there, gone with the node, and open only to the
// door's own user and root.
#include "watch/node_socket.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "support/other_user.h"
#include "support/scratch_directory.h"

namespace fs = std::filesystem;

namespace {
mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode;
}

// A socket file nobody listens on, as a node killed with SIGKILL leaves.
void LeaveDeadSocket(const fs::path& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(fd);
}
}  // namespace

TEST(NodeSocket, IsOwnerOnlyInANodesFolderLikeTheGameDirectoryAndGoesWithTheNode) {
  ScratchDirectory game("nodes");
  fs::permissions(game.path, static_cast<fs::perms>(02777));  // group-shared, but also everyone's
  std::string why;
  fs::path path;
  {
    auto socket = NodeSocket::Open(game.path, 3, why);
    ASSERT_TRUE(socket) << why;
    path = socket->Path();
    EXPECT_EQ(path, game.path / "nodes" / "3.sock");
    EXPECT_TRUE(S_ISSOCK(ModeOf(path)));
    EXPECT_EQ(ModeOf(path) & 0777, 0600u);
    EXPECT_EQ(ModeOf(game.path / "nodes") & 07777, 02770u) << "the game's bits, none for others";
    UniqueFd watcher = ConnectToNode(path);
    ASSERT_GE(watcher.Get(), 0);
    pollfd waiting{socket->Fd(), POLLIN, 0};
    ASSERT_EQ(poll(&waiting, 1, 5000), 1);
    UniqueFd peer = socket->AcceptWatcher();
    EXPECT_GE(peer.Get(), 0) << "the door's own user may watch";
    peer.Reset();
    watcher.Reset();
    EXPECT_EQ(socket->AcceptWatcher().Get(), -1) << "nobody else is waiting";
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
}

// The node holds the claim on its number, so whatever socket is there is a
// killed node's or a stranger's, listening or not: it is replaced without
// being tried. Anything else there is left alone.
TEST(NodeSocket, ReplacesAnySocketButNothingElse) {
  ScratchDirectory game("nodes");
  std::string why;
  fs::create_directory(game.path / "nodes");
  LeaveDeadSocket(NodeSocketPath(game.path, 1));
  auto first = NodeSocket::Open(game.path, 1, why);
  ASSERT_TRUE(first) << why;

  // A stranger's that takes no connection would hold a node trying it.
  UniqueFd stranger{socket(AF_UNIX, SOCK_STREAM, 0)};
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, NodeSocketPath(game.path, 4).c_str());
  ASSERT_EQ(bind(stranger.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(stranger.Get(), 0), 0);
  UniqueFd filling{socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0)};
  (void)!connect(filling.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  auto fourth = NodeSocket::Open(game.path, 4, why);
  ASSERT_TRUE(fourth) << why;
  EXPECT_TRUE(ConnectToNode(fourth->Path())) << "the node's own now";

  std::ofstream(NodeSocketPath(game.path, 2)) << "the sysop's notes";
  EXPECT_FALSE(NodeSocket::Open(game.path, 2, why));
  EXPECT_TRUE(fs::is_regular_file(NodeSocketPath(game.path, 2))) << why;

  // A link there is not followed to put a socket elsewhere.
  fs::create_symlink(game.path / "elsewhere.sock", NodeSocketPath(game.path, 3));
  EXPECT_FALSE(NodeSocket::Open(game.path, 3, why));
  EXPECT_TRUE(fs::is_symlink(NodeSocketPath(game.path, 3))) << why;
  EXPECT_FALSE(fs::exists(fs::symlink_status(game.path / "elsewhere.sock")));
}

// A nodes/ that is a link is followed when the door's user or root made it
// (the sysop's own), never when another account did.
TEST(NodeSocket, TheNodesFolderIsTheSysopsOwnAndNotEveryonesToWrite) {
  ScratchDirectory game("nodes"), elsewhere("elsewhere");
  std::string why;
  fs::create_directory_symlink(elsewhere.path, game.path / "nodes");
  EXPECT_TRUE(NodeSocket::Open(game.path, 1, why)) << why;
  if (CanActAsOthers()) {
    ASSERT_EQ(lchown((game.path / "nodes").c_str(), kNobody.uid, kNobody.gid), 0);
    EXPECT_FALSE(NodeSocket::Open(game.path, 2, why));
    EXPECT_EQ(why, (game.path / "nodes").string() + " is a link owned by nobody; not followed");
    EXPECT_FALSE(fs::exists(elsewhere.path / "2.sock"));
  }
  fs::remove(game.path / "nodes");
  fs::create_directory(game.path / "nodes");
  fs::permissions(game.path / "nodes", fs::perms::all);
  EXPECT_TRUE(NodeSocket::Open(game.path, 1, why)) << why;
  EXPECT_EQ(ModeOf(game.path / "nodes") & 0777, 0770u) << "ours: others lose their bits";
  if (!CanActAsOthers()) return;
  fs::permissions(game.path / "nodes", fs::perms::all);
  ASSERT_EQ(chown((game.path / "nodes").c_str(), kNobody.uid, kNobody.gid), 0);
  EXPECT_FALSE(NodeSocket::Open(game.path, 1, why));
  EXPECT_NE(why.find("anyone may write"), std::string::npos) << why;
}

// A socket's address holds about a hundred bytes; a game directory may sit
// deeper than that.
TEST(NodeSocket, WorksInAGameDirectoryWithALongPath) {
  ScratchDirectory scratch("nodes");
  fs::path game = scratch.path / std::string(120, 'd');
  fs::create_directory(game);
  std::string why;
  auto socket = NodeSocket::Open(game, 7, why);
  ASSERT_TRUE(socket) << why;
  EXPECT_TRUE(S_ISSOCK(ModeOf(NodeSocketPath(game, 7))));
  UniqueFd watcher = ConnectToNode(socket->Path());
  EXPECT_GE(watcher.Get(), 0) << std::strerror(errno);
}

TEST(NodeSocket, RefusesAPeerOfAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  ScratchDirectory game("nodes");
  fs::permissions(game.path, fs::perms::all);
  std::string why;
  auto socket = NodeSocket::Open(game.path, 1, why);
  ASSERT_TRUE(socket) << why;
  // Only the credentials keep this one out: the file would let it in.
  fs::permissions(game.path / "nodes", static_cast<fs::perms>(0755));
  fs::permissions(socket->Path(), fs::perms::all);
  int said[2];
  ASSERT_EQ(pipe(said), 0);
  pid_t child = fork();
  if (child == 0) {
    close(said[0]);
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(2);
    int fd = ConnectToNode(socket->Path()).Release();
    if (fd < 0) _exit(3);
    char buffer[128];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) (void)!write(said[1], buffer, n);
    _exit(0);
  }
  close(said[1]);
  pollfd waiting{socket->Fd(), POLLIN, 0};
  ASSERT_EQ(poll(&waiting, 1, 10000), 1);
  EXPECT_EQ(socket->AcceptWatcher().Get(), -1) << "the other user's peer is not handed on";
  std::string heard(128, '\0');
  heard.resize(std::max<ssize_t>(read(said[0], heard.data(), heard.size()), 0));
  close(said[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(heard.rfind("refused", 0), 0u) << heard;
}

// A node that takes no connections (stopped, or in the sysop's shell) fills
// its queue; a connect after that gives up as not answering, and one goes
// through again once the node takes one.
TEST(NodeSocket, AConnectToANodeThatTakesNoneGivesUp) {
  ScratchDirectory game("nodes");
  std::string why;
  auto socket = NodeSocket::Open(game.path, 1, why);
  ASSERT_TRUE(socket) << why;
  std::vector<UniqueFd> queued;
  int notAnswered = 0;
  for (int i = 0; i < 12; ++i) {
    errno = 0;
    if (UniqueFd fd = ConnectToNode(socket->Path())) {
      EXPECT_EQ(notAnswered, 0) << "the queue does not take more once it is full";
      queued.push_back(std::move(fd));
    } else {
      EXPECT_EQ(errno, ETIMEDOUT) << std::strerror(errno);
      ++notAnswered;
    }
  }
  EXPECT_GE(queued.size(), 8u) << "the queue takes 8";
  EXPECT_GT(notAnswered, 0);
  ASSERT_TRUE(socket->AcceptWatcher());
  EXPECT_TRUE(ConnectToNode(socket->Path())) << std::strerror(errno);
}
