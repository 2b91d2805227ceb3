// Callers who come by SSH, with OpenSSH's own client: they log in to the
// direct callers' accounts by password or key and play on a node like any
// other call; nothing but the game's shell is served.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "store/game_data.h"
#include "support/game_server.h"
#include "support/pty_session.h"
#include "support/real_call.h"

namespace {

using namespace std::chrono_literals;

const std::string kSecret = "Sesame-0pen";

std::vector<std::string> SshOptions(int port) {
  return {"-p", std::to_string(port),
          "-o", "StrictHostKeyChecking=no",
          "-o", "UserKnownHostsFile=/dev/null",
          "-o", "LogLevel=ERROR",
          "-F", "/dev/null"};
}

// An SSH call of `user` on a pseudo-terminal, by password (typed at the
// client's prompt) or, with `key`, by that key alone.
std::vector<std::string> SshCall(int port, const std::string& user, const std::string& key = "") {
  std::vector<std::string> args = SshOptions(port);
  if (key.empty()) {
    args.insert(args.end(), {"-o", "PubkeyAuthentication=no"});
  } else {
    args.insert(args.end(), {"-i", key, "-o", "PasswordAuthentication=no", "-o", "BatchMode=yes"});
  }
  args.push_back(user + "@127.0.0.1");
  return args;
}

// An account with a key, the key's file beside the game's.
std::string AccountWithKey(const GameDirectory& dir, int sshPort) {
  PtySession first(dir.path, SshCall(sshPort, "blade"), "/usr/bin/ssh");
  EXPECT_TRUE(first.Answer("password:", kSecret + "\r")) << first.output;
  EXPECT_TRUE(first.WaitForReply("(Y/N)")) << first.output;
  std::string key = (dir.path / "id_test").string();
  EXPECT_EQ(
      RunProgram({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key}, dir).first,
      0);
  auto [added, said] = RunProgram({SANDREAVERS_BINARY, "account", "--data-dir", dir.path.string(),
                                   "add-key", "Blade", key + ".pub"},
                                  dir);
  EXPECT_EQ(added, 0) << said;
  return key;
}

// A new name's first password is its own; the warrior plays a battle to
// its end and is saved; three wrong passwords end the next call.
TEST(SshCalls, APasswordPlaysTheAccountsWarriorAndThreeWrongOnesEndTheCall) {
  GameDirectory dir;
  GameServer server(dir, {"--ssh", "0"});
  ASSERT_GT(server.sshPort, 0) << server.Log();
  struct stat key {};
  ASSERT_EQ(stat((dir.path / "SSHHOST.KEY").c_str(), &key), 0);
  EXPECT_EQ(key.st_mode & 07777, 0600u);
  EXPECT_NE(server.Log().find("made the SSH host key"), std::string::npos) << server.Log();
  EXPECT_NE(server.Log().find(": ED25519 SHA256:"), std::string::npos) << server.Log();
  {
    PtySession caller(dir.path, SshCall(server.sshPort, "sword"), "/usr/bin/ssh");
    ASSERT_TRUE(caller.Answer("password:", kSecret + "\r")) << caller.output;
    ASSERT_TRUE(PlayToMainMenu(caller)) << caller.output;
    EXPECT_NE(caller.output.find("\xe2\x95"), std::string::npos) << "boxes in UTF-8 for xterm";
    ASSERT_TRUE(LoseABattle(caller)) << caller.output;
    caller.Send(" ");
    EXPECT_EQ(caller.Wait(20s), 0) << "the game's end is the session's";
  }
  EXPECT_TRUE(server.WaitForLog("127.0.0.1 direct \"Sword\" (ssh, xterm, 80x25): exit 0"))
      << server.Log();
  EXPECT_EQ(GameData(dir.Read("GAME.DAT")).Records().at(0).name, "[direct]Sword");
  const std::string saved = dir.Read("GAME.DAT");
  {
    PtySession wrong(dir.path, SshCall(server.sshPort, "SWORD"), "/usr/bin/ssh");
    for (const char* guess : {"password1", "\x1b[A\x1b[B", "Sesame-0pen!"})
      ASSERT_TRUE(wrong.Answer("password:", std::string(guess) + "\r")) << wrong.output;
    EXPECT_NE(wrong.Wait(20s), 0);
  }
  EXPECT_TRUE(server.WaitForLog("127.0.0.1 direct \"Sword\": wrong password (3 of 3)"))
      << server.Log();
  EXPECT_EQ(dir.Read("GAME.DAT"), saved) << "the warrior untouched";
  EXPECT_EQ(server.Log().find(kSecret), std::string::npos);
}

// A key the sysop added plays the account without its password; every
// other service is refused, and none of them reaches a node.
TEST(SshCalls, AKeyPlaysAndNothingButTheGameIsServed) {
  GameDirectory dir;
  GameServer server(dir, {"--ssh", "0"});
  const std::string key = AccountWithKey(dir, server.sshPort);
  {
    PtySession caller(dir.path, SshCall(server.sshPort, "Blade", key), "/usr/bin/ssh");
    ASSERT_TRUE(PlayToMainMenu(caller)) << caller.output;
    caller.Send("q");
    ASSERT_TRUE(caller.WaitForReply("return to ")) << caller.output;
    caller.Send(" ");
    EXPECT_EQ(caller.Wait(20s), 0) << caller.output;
  }
  struct Refused {
    const char* what;
    std::vector<std::string> args;
    const char* said;
  };
  std::vector<std::string> base = SshOptions(server.sshPort);
  base.insert(base.end(), {"-i", key, "-o", "BatchMode=yes"});
  auto with = [&](std::vector<std::string> more, const char* program = "/usr/bin/ssh") {
    std::vector<std::string> args{program};
    args.insert(args.end(), base.begin(), base.end());
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  std::vector<std::string> sftp = with({"Blade@127.0.0.1"}, "/usr/bin/sftp");
  sftp[1] = "-P";  // sftp's port option
  const Refused cases[] = {
      {"exec", with({"Blade@127.0.0.1", "ls"}), "exec request failed"},
      {"sftp", sftp, "subsystem request failed"},
      {"a forwarded port",
       with({"-W", "127.0.0.1:" + std::to_string(server.rloginPort), "Blade@127.0.0.1"}),
       "stdio forwarding failed"},
  };
  for (const Refused& refused : cases) {
    auto [status, said] = RunProgram(refused.args, dir);
    EXPECT_NE(status, 0) << refused.what;
    EXPECT_NE(said.find(refused.said), std::string::npos) << refused.what << ": " << said;
  }
  // The call that made the account, and the one by key: no other node.
  EXPECT_FALSE(server.WaitForLog("\"Blade\" (ssh", 3, 1s)) << server.Log();
}

// The sysop's keys are public keys of an account, kept once each; a host
// key that others could read is refused, and the server does not start.
TEST(SshCalls, TheAccountsKeysAndTheHostKeyAreChecked) {
  GameDirectory dir;
  dir.Write("ACCOUNTS.DAT", "\"Blade\",\"$argon2id$v=19$m=65536,t=2,p=1$x$y\"\r\n");
  const std::string key = (dir.path / "id_test").string();
  ASSERT_EQ(
      RunProgram({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key}, dir).first,
      0);
  dir.Write("garbage.pub", "ssh-ed25519 not-base64 me@here\n");
  auto addKey = [&](const std::string& name, const std::string& file) {
    return RunProgram(
        {SANDREAVERS_BINARY, "account", "--data-dir", dir.path.string(), "add-key", name, file},
        dir);
  };
  struct Case {
    const char* name;
    std::string file;
    const char* said;
  };
  const Case refused[] = {
      {"Blade", key, "not a public key"},  // the private half
      {"Blade", (dir.path / "garbage.pub").string(), "not a public key"},
      {"Blade", (dir.path / "none.pub").string(), "no such file"},
      {"Nobody", key + ".pub", "no account \"Nobody\""},
  };
  for (const Case& c : refused) {
    auto [status, said] = addKey(c.name, c.file);
    EXPECT_EQ(status, 1) << c.file;
    EXPECT_NE(said.find(c.said), std::string::npos) << c.file << ": " << said;
  }
  for (const char* name : {"blade", "BLADE"}) EXPECT_EQ(addKey(name, key + ".pub").first, 0);
  const std::string keys = dir.Read("SSHKEYS.DAT");
  EXPECT_EQ(keys.rfind("\"Blade\",\"ssh-ed25519 AAAA", 0), 0u) << keys;
  EXPECT_EQ(keys.find("\r\n"), keys.size() - 2) << "one line: " << keys;
  struct stat mode {};
  ASSERT_EQ(stat((dir.path / "SSHKEYS.DAT").c_str(), &mode), 0);
  EXPECT_EQ(mode.st_mode & 07777, 0600u);

  dir.Write("SSHHOST.KEY", "-----BEGIN OPENSSH PRIVATE KEY-----\n");
  chmod((dir.path / "SSHHOST.KEY").c_str(), 0644);
  auto [status, said] =
      RunProgram({SANDREAVERS_BINARY, "serve", "--ssh", "0", "--data-dir", dir.path.string()}, dir);
  EXPECT_EQ(status, 1);
  EXPECT_NE(said.find("SSHHOST.KEY: others may read it"), std::string::npos) << said;
}

// An SSH call is a node like the others: the per-address limit turns a
// second call away, the sysop's watch lists it, and SIGTERM hangs it up.
TEST(SshCalls, ANodeLikeAnyOther) {
  GameDirectory dir;
  auto server = std::make_unique<GameServer>(
      dir, std::vector<std::string>{"--ssh", "0", "--per-address", "1"});
  const std::string key = AccountWithKey(dir, server->sshPort);
  ASSERT_TRUE(server->WaitForLog("\"Blade\" (ssh, xterm, 80x25): exit")) << server->Log();
  PtySession caller(dir.path, SshCall(server->sshPort, "Blade", key), "/usr/bin/ssh");
  ASSERT_TRUE(caller.WaitFor("(Y/N)")) << caller.output;
  auto [listed, list] = WatchList(dir);
  EXPECT_EQ(listed, 0);
  EXPECT_NE(list.find("Blade"), std::string::npos) << list;
  {
    PtySession second(dir.path, SshCall(server->sshPort, "Blade", key), "/usr/bin/ssh");
    EXPECT_TRUE(second.WaitFor("Too many calls from your address")) << second.output;
    EXPECT_NE(second.Wait(20s), -1);
  }
  server.reset();  // SIGTERM, and the server waits for its nodes
  EXPECT_NE(caller.Wait(20s), -1) << "the caller's session ended with the node";
}

// The call's relay ends with its node, even when the caller's client has
// stopped (it reads nothing and never closes).
TEST(SshCalls, TheRelayEndsWithItsNodeWhateverTheClientDoes) {
  GameDirectory dir;
  auto server = std::make_unique<GameServer>(dir, std::vector<std::string>{"--ssh", "0"});
  const std::string key = AccountWithKey(dir, server->sshPort);
  ASSERT_TRUE(server->WaitForLog("\"Blade\" (ssh, xterm, 80x25): exit")) << server->Log();
  PtySession caller(dir.path, SshCall(server->sshPort, "Blade", key), "/usr/bin/ssh");
  ASSERT_TRUE(caller.WaitFor("(Y/N)")) << caller.output;
  std::vector<int> children = server->NodePids();  // the node and its relay
  ASSERT_EQ(children.size(), 2u);
  kill(caller.Pid(), SIGSTOP);
  server.reset();
  auto gone = [](int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t state = text.rfind(") ");
    return text.empty() || (state != std::string::npos && text[state + 2] == 'Z');
  };
  auto deadline = std::chrono::steady_clock::now() + 20s;
  for (int pid : children)
    while (!gone(pid) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(50ms);
  for (int pid : children) EXPECT_TRUE(gone(pid)) << pid;
  kill(caller.Pid(), SIGCONT);
}

}  // namespace
