// `make install` into a scratch root and `make package` installed by dpkg
// into another, each followed by the installed door: --check on the example
// layout, and a short local game at a pseudo-terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>

#include "support/pty_session.h"
#include "support/real_call.h"
#include "support/scratch_directory.h"

namespace fs = std::filesystem;

namespace {

// The make that runs these is not the one that runs the tests.
const std::string kMake = "env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -s -C " +
                          std::string(SANDREAVERS_SOURCE_DIR) +
                          " BUILD=" SANDREAVERS_RELEASE_BUILD " JOBS=2 ";

// A scratch directory with the modes an install root has, whatever the umask.
struct Scratch : ScratchDirectory {
  Scratch() : ScratchDirectory("root") {
    fs::permissions(path, fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
  }
};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs a shell command; its exit status, and its output in `output`.
int Shell(const std::string& command, std::string& output) {
  char pattern[] = "/tmp/sandreavers-log-XXXXXX";
  int fd = mkstemp(pattern);
  close(fd);
  int status = std::system((command + " >" + pattern + " 2>&1").c_str());
  output = ReadAll(pattern);
  fs::remove(pattern);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The installed door with these arguments in `dir`: exit status and stdout.
int RunDoor(const fs::path& binary, const std::vector<std::string>& args, const fs::path& dir,
            std::string& output) {
  int out[2];
  if (pipe(out) != 0) return -1;
  std::vector<std::string> argv{binary.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  Process door(argv, dir, {{1, out[1]}});
  close(out[1]);
  output.clear();
  ReadToEnd(out[0], output);
  close(out[0]);
  return door.Wait();
}

// The example layout copied out of the installed documentation, the way the
// README tells a sysop to try it.
fs::path CopyExamples(const fs::path& docDir, const fs::path& to) {
  fs::copy(docDir / "examples", to / "example", fs::copy_options::recursive);
  return to / "example";
}

void ExpectExampleChecksPass(const fs::path& binary, const fs::path& example) {
  struct Case {
    const char* dropFile;
    const char* caller;
  } cases[] = {{"node1/DOOR32.SYS", "Blade"},
               {"node2/DORINFO1.DEF", "Dusty Rider"},
               {"node3/BBSDEV.DRP", "Sam Spade"}};
  for (const Case& c : cases) {
    std::string report;
    EXPECT_EQ(RunDoor(binary, {"--check", "--dropfile", c.dropFile, "--data-dir", "game"}, example,
                      report),
              0)
        << report;
    EXPECT_NE(report.find(std::string("Caller:         ") + c.caller + "\n"), std::string::npos)
        << report;
    EXPECT_NE(report.find("Ready: the door would play this call."), std::string::npos) << report;
  }
}

// A caller at the sysop's terminal plays to the main menu and quits; the
// game leaves the player's record behind.
void ExpectALocalGame(const fs::path& binary, const fs::path& gameDir) {
  {
    PtySession game(gameDir, {}, binary);
    ASSERT_TRUE(PlayToMainMenu(game)) << game.output;
    EXPECT_TRUE(game.WaitFor("Local Mode"));
    game.Send("q");
    ASSERT_TRUE(game.Answer("return to", "x")) << game.output;
    EXPECT_EQ(game.Wait(), 0);
  }
  EXPECT_NE(ReadAll(gameDir / "GAME.DAT").find("\"Unknown\""), std::string::npos);
  EXPECT_NE(ReadAll(gameDir / "SCORE.BLT").size(), 0u);
}

TEST(Install, MakeInstallHonoursDestdirAndPrefix) {
  Scratch root, work;
  std::string log;
  ASSERT_EQ(Shell(kMake + "install PREFIX=/opt/arena DESTDIR=" + root.path.string(), log), 0)
      << log;
  fs::path prefix = root.path / "opt/arena";
  for (const char* file :
       {"games/sandreavers", "share/games/sandreavers/DELAY.DAT",
        "share/games/sandreavers/REAVERS.TXT", "share/games/sandreavers/web/index.html",
        "share/games/sandreavers/web/node_modules/@xterm/xterm/lib/xterm.js",
        "share/games/sandreavers/web/node_modules/@xterm/xterm/css/xterm.css",
        "share/man/man6/sandreavers.6.gz", "share/doc/sandreavers/README.md",
        "share/doc/sandreavers/copyright", "share/doc/sandreavers/examples/README",
        "share/doc/sandreavers/examples/game/DELAY.DAT",
        "share/doc/sandreavers/examples/node1/DOOR32.SYS",
        "share/doc/sandreavers/examples/node2/DORINFO1.DEF",
        "share/doc/sandreavers/examples/node3/BBSDEV.DRP",
        "share/doc/sandreavers/examples/sandreavers-league.service",
        "share/doc/sandreavers/examples/sandreavers-league.timer"})
    EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
  EXPECT_EQ(std::distance(fs::directory_iterator(root.path), fs::directory_iterator()), 1)
      << "nothing outside DESTDIR/PREFIX";
  // The terminal emulator the page ships is named with its licence.
  const std::string copyright = ReadAll(prefix / "share/doc/sandreavers/copyright");
  EXPECT_NE(copyright.find("Files: web/node_modules/@xterm/xterm/*\nCopyright: the xterm.js "
                           "authors\nLicense: MIT\n"),
            std::string::npos);
  EXPECT_NE(copyright.find(" Permission is hereby granted"), std::string::npos);

  fs::path binary = prefix / "games/sandreavers";
  fs::path example = CopyExamples(prefix / "share/doc/sandreavers", work.path);
  ExpectExampleChecksPass(binary, example);

  // A new game directory: --check points at the installed default files.
  fs::create_directory(work.path / "new");
  std::string report;
  EXPECT_EQ(RunDoor(binary, {"--check"}, work.path / "new", report), 1);
  EXPECT_NE(report.find("cp " + (prefix / "share/games/sandreavers/DELAY.DAT").string() + " " +
                        (work.path / "new").string() + "/"),
            std::string::npos)
      << report;

  ExpectALocalGame(binary, example / "game");
}

// The manual renders without a warning and names every option of --help
// (the door's and the server's).
TEST(Install, TheManualPageCoversEveryOption) {
  Scratch root;
  std::string log;
  ASSERT_EQ(Shell(kMake + "install PREFIX=/usr DESTDIR=" + root.path.string(), log), 0) << log;
  std::string page, warnings;
  fs::path manual = root.path / "usr/share/man/man6/sandreavers.6.gz";
  ASSERT_EQ(Shell("(LC_ALL=C MANWIDTH=80 man --warnings -l " + manual.string() + " >/dev/null)",
                  warnings),
            0);
  EXPECT_EQ(warnings, "");
  ASSERT_EQ(Shell("LC_ALL=C MANWIDTH=80 man -l " + manual.string(), page), 0);
  for (const char* section : {"SYNOPSIS", "OPTIONS", "DROP FILES", "LINKS", "FILES", "BAR SPEED",
                              "SYSOP KEYS", "EXIT STATUS", "EXAMPLES"})
    EXPECT_NE(page.find(std::string("\n") + section + "\n"), std::string::npos) << section;

  std::string help, serveHelp;
  ASSERT_EQ(RunDoor(root.path / "usr/games/sandreavers", {"--help"}, root.path, help), 0);
  ASSERT_EQ(RunDoor(root.path / "usr/games/sandreavers", {"serve", "--help"}, root.path, serveHelp),
            0);
  help += serveHelp;
  std::set<std::string> options;
  std::regex option("--[a-z0-9][a-z0-9-]*");
  for (auto it = std::sregex_iterator(help.begin(), help.end(), option);
       it != std::sregex_iterator(); ++it)
    options.insert(it->str());
  EXPECT_GE(options.size(), 10u) << help;
  for (const std::string& name : options) EXPECT_NE(page.find(name), std::string::npos) << name;
}

TEST(Package, BuildsPassesLintianAndInstallsWithDpkg) {
  std::string log;
  ASSERT_EQ(Shell(kMake + "package", log), 0) << log;
  fs::path deb;
  for (const auto& entry : fs::directory_iterator(SANDREAVERS_RELEASE_BUILD))
    if (entry.path().extension() == ".deb") deb = entry.path();
  ASSERT_FALSE(deb.empty()) << log;

  if (Shell("command -v lintian", log) != 0) {
    ASSERT_EQ(Shell("DEBIAN_FRONTEND=noninteractive apt-get install -y -qq lintian", log), 0)
        << "lintian is missing and cannot be installed: " << log;
  }
  EXPECT_EQ(Shell("lintian --fail-on error " + deb.string(), log), 0) << log;

  Scratch root, work;
  fs::create_directories(root.path / "var/lib/dpkg/info");
  fs::create_directories(root.path / "var/lib/dpkg/updates");
  std::ofstream(root.path / "var/lib/dpkg/status");
  // The temporary root's own database knows none of the libraries the
  // package depends on; the machine's are there to run it.
  ASSERT_EQ(Shell("dpkg --root=" + root.path.string() +
                      " --log=/dev/null --force-depends --force-not-root -i " + deb.string(),
                  log),
            0)
      << log;
  fs::path binary = root.path / "usr/games/sandreavers";
  std::string version;
  EXPECT_EQ(RunDoor(binary, {"--version"}, work.path, version), 0);
  EXPECT_EQ(version, std::string("sandreavers ") + SANDREAVERS_VERSION + "\n");
  EXPECT_TRUE(fs::is_regular_file(root.path / "usr/share/man/man6/sandreavers.6.gz"));
  fs::path example = CopyExamples(root.path / "usr/share/doc/sandreavers", work.path);
  ExpectExampleChecksPass(binary, example);
  ExpectALocalGame(binary, example / "game");

  ASSERT_EQ(Shell("dpkg --root=" + root.path.string() +
                      " --log=/dev/null --force-not-root -r sandreavers",
                  log),
            0)
      << log;
  EXPECT_FALSE(fs::exists(binary)) << "removed again";
}

}  // namespace
