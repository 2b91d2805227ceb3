/*
 * Runs argument lists through the command line parser and checks what comes back: either the
 * options for a call, or no call but a text and an exit status. The tests hand their words to
 * Parse, which builds the argument array, and then look into the optional call of the result. The
 * parser looks at the file system too: a --data-dir that does not exist is a mistake, so the lists
 * that should pass name /tmp.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The parser expects the program name as argument 0, so it is put in front here and the tests list
// only what a user types. The vector is a copy, so the insertion stays out of the caller's list.
CommandLineResult Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "sandreavers");
  return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(CommandLine, WithoutALeadingDashTheWordsUpToAnOptionAreTheDropFilePath) {
  EXPECT_EQ(Parse({}).call->barePath, "");
  EXPECT_EQ(Parse({"/bbs/node1/DORINFO1.DEF"}).call->barePath, "/bbs/node1/DORINFO1.DEF");
  // Blanks inside the path are part of it, and so is a word such as "-1".
  EXPECT_EQ(Parse({"C:\\MY", "BBS\\DOOR.SYS"}).call->barePath, "C:\\MY BBS\\DOOR.SYS");
  EXPECT_EQ(Parse({"/bbs/node", "-1/DOOR.SYS"}).call->barePath, "/bbs/node -1/DOOR.SYS");
  // The words are joined with one blank and the blanks at both ends go: " " and "DOOR.SYS " make "
  // DOOR.SYS ", which comes out as "DOOR.SYS".
  EXPECT_EQ(Parse({" ", "DOOR.SYS "}).call->barePath, "DOOR.SYS");
  // Options after the path are options.
  auto after = Parse({"C:\\MY", "BBS\\DOOR.SYS", "--stdio", "--data-dir", "/tmp"});
  // An assertion that stops the test, because the lines below read through the optional, which
  // must not be done when it is empty.
  ASSERT_TRUE(after.call) << after.text;
  EXPECT_EQ(after.call->barePath, "C:\\MY BBS\\DOOR.SYS");
  EXPECT_TRUE(after.call->stdio);
  EXPECT_EQ(after.call->dataDir, "/tmp");
  // Two drop files and an unknown option end with different statuses, so both numbers are pinned
  // rather than just "not zero".
  EXPECT_EQ(Parse({"DOOR.SYS", "-D", "x"}).status, 2) << "two drop files";
  EXPECT_EQ(Parse({"DOOR.SYS", "--frobnicate"}).status, 109) << "a mistake after the path";
}

TEST(CommandLine, ReadsEveryOption) {
  auto result = Parse(
      {"-D", "/bbs/door32.sys", "--socket", "5", "--no-telnet", "--data-dir", "/tmp", "--utf8"});
  ASSERT_TRUE(result.call) << result.text;
  const DoorOptions& line = *result.call;
  EXPECT_EQ(line.dropFile, "/bbs/door32.sys");
  EXPECT_EQ(line.socketFd, 5);
  EXPECT_EQ(line.telnet, false);
  EXPECT_EQ(line.dataDir, "/tmp");
  EXPECT_TRUE(line.utf8);
  EXPECT_FALSE(line.detectEncoding);
  EXPECT_TRUE(line.NamesLink());
  EXPECT_TRUE(Parse({"--stdio", "--detect-encoding"}).call->detectEncoding);

  auto tty = Parse({"--dropfile", "x", "--tty", "/dev/ttyS1", "--telnet"});
  ASSERT_TRUE(tty.call);
  EXPECT_EQ(tty.call->ttyDevice, "/dev/ttyS1");
  EXPECT_EQ(tty.call->telnet, true);
  // A drop file on its own does not count as naming a link, while --socket above does.
  EXPECT_FALSE(Parse({"--dropfile", "x"}).call->NamesLink());
  EXPECT_TRUE(Parse({"--stdio"}).call->stdio);
}

TEST(CommandLine, ConnectTakesAPortAndOptionallyAHost) {
  auto port = Parse({"--connect", "2323"}).call->connect;
  ASSERT_TRUE(port);
  EXPECT_EQ(port->host, "127.0.0.1");
  EXPECT_EQ(port->port, 2323);
  auto hosted = Parse({"--connect", "localhost:99"}).call->connect;
  ASSERT_TRUE(hosted);
  EXPECT_EQ(hosted->host, "localhost");
  EXPECT_EQ(hosted->port, 99);
  EXPECT_EQ(ParseConnectAddress(":7")->host, "127.0.0.1");
  // The numbers 0 and 65536 lie just outside the valid ports, 1 to 65535. "12ab" begins with a
  // good number, so the whole text has to be read as one, and "host:" has a host but no port.
  for (const char* bad : {"", "x", "0", "65536", "host:", "12ab", "-1"})
    EXPECT_FALSE(ParseConnectAddress(bad)) << bad;
}

TEST(CommandLine, HelpAndVersionStopWithTextOnStdout) {
  auto help = Parse({"--help"});
  // There is no call although the status is 0, so whoever uses the result must look at call, not
  // at the status, to know whether to go on.
  EXPECT_FALSE(help.call);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.text.find("--dropfile"), std::string::npos);
  EXPECT_NE(help.text.find("--connect"), std::string::npos);
  for (const char* listed : {"\n  serve   ", "\n  watch   ", "BBSDEV.DRP", "[--check] [DROPFILE]"})
    EXPECT_NE(help.text.find(listed), std::string::npos) << listed;
  auto version = Parse({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.text.find(SANDREAVERS_VERSION), std::string::npos);
}

TEST(CommandLine, MistakesStopWithAnErrorStatusAndText) {
  const std::vector<std::vector<const char*>> mistakes = {
      {"--socket", "4", "--stdio"},     // two links at once
      {"--telnet", "--no-telnet"},      // both ways
      {"--utf8", "--detect-encoding"},  // told and asked at once
      {"--socket", "four"},             // not a descriptor
      {"--socket", "-3"},
      {"--connect", "nowhere:port"},     // no port number
      {"--data-dir", "/no/such/place"},  // no such directory
      {"--frobnicate"},
  };
  for (const auto& args : mistakes) {
    auto result = Parse(args);
    EXPECT_FALSE(result.call) << args[0];
    EXPECT_NE(result.status, 0) << args[0];
    EXPECT_FALSE(result.text.empty()) << args[0];
  }
}

TEST(CommandLine, CheckGoesInFrontOfEitherForm) {
  auto classic = Parse({"--check", "/bbs/node1/DOOR.SYS"});
  ASSERT_TRUE(classic.call);
  EXPECT_TRUE(classic.call->check);
  EXPECT_EQ(classic.call->barePath, "/bbs/node1/DOOR.SYS") << "still told the classic way";
  auto options = Parse({"--check", "--dropfile", "door32.sys", "--stdio"});
  ASSERT_TRUE(options.call) << options.text;
  EXPECT_TRUE(options.call->check);
  EXPECT_EQ(options.call->dropFile, "door32.sys");
  EXPECT_TRUE(options.call->stdio);
  EXPECT_TRUE(Parse({"--stdio", "--check"}).call->check);
  // With no path and no option beside it, --check still gives a call, with an empty bare path.
  auto local = Parse({"--check"});
  EXPECT_TRUE(local.call->check);
  EXPECT_EQ(local.call->barePath, "");
  EXPECT_FALSE(Parse({"DOOR.SYS"}).call->check);
  auto after = Parse({"DOOR.SYS", "--check"});
  EXPECT_EQ(after.call->barePath, "DOOR.SYS");
  EXPECT_TRUE(after.call->check) << "after a bare path it is an option too";
  auto checked = Parse({"--check", "/x/DOOR32.SYS", "--data-dir", "/tmp"});
  ASSERT_TRUE(checked.call) << checked.text;
  EXPECT_TRUE(checked.call->check);
  EXPECT_EQ(checked.call->barePath, "/x/DOOR32.SYS");
  EXPECT_EQ(checked.call->dataDir, "/tmp");
}
}  // namespace
