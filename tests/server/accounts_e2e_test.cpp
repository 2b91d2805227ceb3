// Callers who come straight to the server by telnet, with accounts of
// their own: a new name chooses a password, a known one must give it, and
// neither the accounts file nor the log ever holds one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "store/game_data.h"
#include "support/game_server.h"
#include "support/real_call.h"

namespace {

const std::string kSecret = "Sesame-0pen";

// Logs in by telnet up to the game's first screen (or the end of the
// call); what the caller saw.
struct TelnetCaller {
  explicit TelnetCaller(int port) : fd(ConnectTo(port)) {}
  ~TelnetCaller() { close(fd); }
  // Searches only from `at`, so a prompt answered earlier cannot satisfy a later wait.
  bool Until(const std::string& text) { return ReadUntil(fd, seen, text, at); }
  void Type(const std::string& line) {
    // Must come before the write: the reply to this line then lies wholly after `at`, even when it
    // repeats the previous prompt word for word.
    at = seen.size();
    WriteAll(fd, line + "\r\n");
  }
  int fd;
  std::string seen;
  size_t at = 0;
};

// A failed ASSERT here returns from this helper only; the calling test goes on to its next
// statement.
void PlayAndQuit(TelnetCaller& caller) {
  ASSERT_TRUE(PlayToMainMenu(caller.fd, caller.seen));
  WriteAll(caller.fd, "q");
  // Starting at the current end of `seen` skips any "return to " shown before the q.
  ASSERT_TRUE(ReadUntil(caller.fd, caller.seen, "return to ", caller.seen.size()));
  WriteAll(caller.fd, " ");
  ReadToEnd(caller.fd, caller.seen);
}

TEST(DirectAccounts, ANewCallerChoosesAPasswordAndOnlyItPlaysTheWarrior) {
  GameDirectory dir;
  GameServer server(dir, {}, true);
  {
    TelnetCaller first(server.telnetPort);
    ASSERT_TRUE(first.Until("What is your name, warrior? "));
    first.Type("sword");
    ASSERT_TRUE(first.Until("Choose a password"));
    first.Type(kSecret);
    ASSERT_TRUE(first.Until("Once more"));
    first.Type(kSecret);
    PlayAndQuit(first);
    EXPECT_EQ(first.seen.find(kSecret), std::string::npos) << "never echoed";
  }
  // Kept as the reference for the check after the wrong guesses below.
  const std::string saved = dir.Read("GAME.DAT");
  // The name typed as "sword" is stored capitalised, behind a prefix that marks the direct caller.
  EXPECT_EQ(GameData(saved).Records().at(0).name, "[direct]Sword");

  struct stat accounts {};
  ASSERT_EQ(stat((dir.path / "ACCOUNTS.DAT").c_str(), &accounts), 0);
  // The mask drops the file type and keeps all permission bits, so group or world access, or a
  // set-id bit, fails the test.
  EXPECT_EQ(accounts.st_mode & 07777, 0600u);
  std::string file = dir.Read("ACCOUNTS.DAT");
  EXPECT_EQ(file.find(kSecret), std::string::npos);
  // rfind from position 0 matches only at the start of the file: the first row must hold the name
  // and an Argon2id hash.
  EXPECT_EQ(file.rfind("\"Sword\",\"$argon2id$", 0), 0u) << file;

  {
    TelnetCaller wrong(server.telnetPort);
    ASSERT_TRUE(wrong.Until("What is your name, warrior? "));
    // Another spelling in capitals must reach the same account, not open a new one.
    wrong.Type("SWORD");
    // A plain wrong guess, two cursor-key sequences, and the right password with a control byte
    // after it. Each uses up one of the three tries, so the stray byte must not be dropped to make
    // a match.
    for (const char* guess : {"password1", "\x1b[A\x1b[B", "Sesame-0pen\x01"}) {
      ASSERT_TRUE(wrong.Until("Password: ")) << wrong.seen;
      wrong.Type(guess);
    }
    // The goodbye follows the third guess, after the last prompt the loop waited for, so it is
    // looked for in what arrives until the close.
    std::string rest;
    EXPECT_TRUE(ClosedByPeer(wrong.fd, rest));
    EXPECT_NE(rest.find("Wrong password; goodbye."), std::string::npos) << rest;
  }
  EXPECT_EQ(dir.Read("GAME.DAT"), saved) << "the warrior untouched";
  EXPECT_TRUE(server.WaitForLog("127.0.0.1 direct \"Sword\": wrong password (3 of 3)"))
      << server.Log();

  {
    TelnetCaller right(server.telnetPort);
    ASSERT_TRUE(right.Until("What is your name, warrior? "));
    right.Type("Sword");
    ASSERT_TRUE(right.Until("Password: "));
    right.Type(kSecret);
    PlayAndQuit(right);
  }
  // Waiting for the exit line first makes the two searches below cover the log of the finished
  // calls.
  EXPECT_TRUE(server.WaitForLog("direct \"Sword\" (telnet): exit 0", 2)) << server.Log();
  EXPECT_EQ(server.Log().find(kSecret), std::string::npos);
  EXPECT_EQ(server.Log().find("password1"), std::string::npos);
}

// The sysop lists, resets and removes accounts; a reset account chooses a
// password anew at its next call, with its warrior as it was.
TEST(DirectAccounts, TheSysopListsResetsAndRemoves) {
  GameDirectory dir;
  // One account with a hash and one with an empty second field, which the listing shows as reset.
  // The hash is only shaped like one; no test logs in with it.
  dir.Write("ACCOUNTS.DAT", "\"Sword\",\"" + std::string("$argon2id$v=19$m=65536,t=2,p=1$x$y") +
                                "\"\r\n\"Ann\",\"\"\r\n");
  auto account = [&](std::vector<std::string> args) {
    // Puts the program and its data directory in front, so each call below names only the
    // subcommand and its argument. The result pairs the exit code with the output.
    args.insert(args.begin(), {SANDREAVERS_BINARY, "account", "--data-dir", dir.path.string()});
    return RunProgram(args, dir);
  };
  auto [listed, list] = account({"list"});
  EXPECT_EQ(listed, 0);
  EXPECT_NE(list.find("Sword                          password set"), std::string::npos) << list;
  EXPECT_NE(list.find("Ann                            reset"), std::string::npos) << list;
  EXPECT_EQ(account({"reset", "sword"}).first, 0);
  // Reset empties the hash but keeps the row, while remove drops the row; both find the name
  // whatever its case.
  EXPECT_EQ(dir.Read("ACCOUNTS.DAT"), "\"Sword\",\"\"\r\n\"Ann\",\"\"\r\n");
  EXPECT_EQ(account({"remove", "ANN"}).first, 0);
  EXPECT_EQ(dir.Read("ACCOUNTS.DAT"), "\"Sword\",\"\"\r\n");
  // The unknown name carries an escape sequence, which must come back as visible text rather than
  // reach the sysop's terminal raw.
  auto [missing, said] = account({"remove", "Nobody\x1b[2J"});
  EXPECT_EQ(missing, 1);
  EXPECT_NE(said.find("no account \"Nobody\\x1b[2J\""), std::string::npos) << said;
  EXPECT_NE(account({"frobnicate"}).first, 0);

  GameServer server(dir, {}, true);
  TelnetCaller caller(server.telnetPort);
  ASSERT_TRUE(caller.Until("What is your name, warrior? "));
  caller.Type("Sword");
  ASSERT_TRUE(caller.Until("Choose a password")) << "a reset account chooses anew";
}

// What no name or password may hold is refused in a line, and nothing of
// it is written or logged raw.
TEST(DirectAccounts, BadNamesAndPasswordsAreRefused) {
  GameDirectory dir;
  GameServer server(dir, {}, true);
  TelnetCaller caller(server.telnetPort);
  ASSERT_TRUE(caller.Until("What is your name, warrior? "));
  // In turn: an escape sequence, a control byte, broken UTF-8 (0xc3 needs a continuation byte and
  // 0x28 is none), far too long, quotes, and a bracketed prefix like the stored one. "Bo\x01" is
  // split from "b" because the hex escape would otherwise take in the b.
  for (const std::string& name :
       {std::string("Bob\x1b[2J"), std::string("Bo\x01") + "b", std::string("B\xc3\x28ob"),
        std::string(10 * 1024, 'x'), std::string("\"Bob\""), std::string("[b]Bob")}) {
    caller.Type(name);
    ASSERT_TRUE(caller.Until("What is your name, warrior? ")) << caller.seen;
    // Either refusal will do, but it must stand after this name, not a former one.
    EXPECT_TRUE(caller.seen.find("cannot be used", caller.at) != std::string::npos ||
                caller.seen.find("A name is 1 to 30", caller.at) != std::string::npos)
        << caller.seen.substr(caller.at);
  }
  caller.Type("Ann Lee");
  for (const std::string& password :
       {std::string("short"), std::string("has\x1b[Aesc"), std::string("bad\xc3\x28utf8"),
        std::string(10 * 1024, 'p'), std::string("tab\there1")}) {
    // From the second round on this matches the prompt already found at the end of the round
    // before; the wait after typing is the one that proves the refusal.
    ASSERT_TRUE(caller.Until("Choose a password")) << caller.seen;
    caller.Type(password);
    ASSERT_TRUE(caller.Until("Choose a password")) << caller.seen;
  }
  // "Ann Lee" was accepted as a name, yet without a valid password neither an account nor a
  // warrior is written.
  EXPECT_FALSE(std::filesystem::exists(dir.path / "ACCOUNTS.DAT"));
  EXPECT_FALSE(std::filesystem::exists(dir.path / "GAME.DAT"));
  std::string log = server.Log();
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
}

}  // namespace
