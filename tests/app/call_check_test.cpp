// The sysop's --check: what it says of drop files, links and game
// directories, and that it leaves the link and the files alone.
#include "app/call_check.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>

#include "app/command_line.h"
#include "base/text.h"
#include "door/drop_file.h"
#include "door/node_claim.h"
#include "support/game_directory.h"
#include "support/real_call.h"
#include "watch/node_socket.h"

namespace fs = std::filesystem;

namespace {

// Used as both the group and the user id by the child of the directory permission test when the
// tests run as root: root writes past permission bits, so the check would find nothing wrong as
// root.
constexpr uid_t kNobody = 65534;

// A scratch game directory whose path a classic line cannot mistake for an
// SF drop file's (mkdtemp's letters may spell "sf").
fs::path GameDirectoryWithoutSf() {
  for (;;) {
    fs::path dir = MakeGameDirectory();
    if (UpperCase(dir.string()).find("SF") == std::string::npos) return dir;
    // A rejected directory is removed before the next try, so just the returned one is left for
    // TearDown to clear away.
    fs::remove_all(dir);
  }
}

// Gives each test a scratch game directory and three ways to run the check on it. Check passes its
// arguments through the real command-line parser and then to CheckCall, in this process. CheckDrop
// first writes a drop file and then calls Check. CheckInChild calls Check in a forked process and
// brings back the text of the report. The directory exists before the test body starts and is
// removed after it, even when an ASSERT ended the test early.
class CallCheck : public ::testing::Test {
 protected:
  // remove_all deletes symbolic links and not what they point to, so a test that links to another
  // directory has to remove that one itself.
  void TearDown() override { fs::remove_all(game_); }

  // Makes the parent directories, so a test can write to a path such as node1/DOOR.SYS at once,
  // and replaces what the file held. The stream is a temporary, closed at the end of its
  // statement, so the whole text is on disk before a check reads it.
  void Write(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  // Takes the arguments by value because it puts the program name and --check in front of them:
  // {"--data-dir", D} is parsed as sandreavers --check --data-dir D. They have to parse to a call,
  // as the result is dereferenced below.
  CheckReport Check(std::vector<std::string> args) {
    args.insert(args.begin(), "sandreavers");
    args.insert(args.begin() + 1, "--check");
    // These pointers lead into the strings of args, so they are collected after both inserts,
    // which may move the strings, and args must stay unchanged until the parser is done.
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    CommandLineResult parsed = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_TRUE(parsed.call) << parsed.text;
    EXPECT_TRUE(parsed.call->check);
    return CheckCall(*parsed.call);
  }
  // The check run in a child that first does `become` (another user, a
  // mount namespace of its own); nothing when `become` fails.
  std::optional<std::string> CheckInChild(const std::function<bool()>& become,
                                          std::vector<std::string> args) {
    // The report comes back through this pipe as text alone. Its count of problems stays in the
    // child, so callers can test just the wording.
    int out[2];
    if (pipe(out) != 0) return std::nullopt;
    // A change of user or of mount namespace cannot simply be undone, so it happens in a process
    // that ends with the check, and the test process keeps its own rights and mounts.
    pid_t child = fork();
    if (child == 0) {
      // _exit rather than exit or return: the child must not go on with the remaining tests, run
      // the exit handlers or flush buffers it inherited from the test program. Codes 3 and 4 tell
      // a failed become from a short write, though the parent treats both as no result.
      if (!become()) _exit(3);
      CheckReport report = Check(std::move(args));
      ssize_t written = write(out[1], report.text.data(), report.text.size());
      _exit(written == static_cast<ssize_t>(report.text.size()) ? 0 : 4);
    }
    // The parent's copy of the write end has to go before the loop below, or read would never
    // report the end of the data and the loop would wait forever.
    close(out[1]);
    std::string text;
    char buffer[4096];
    // Reads to the end before waiting for the child. With waitpid first, a report larger than the
    // pipe can hold would leave the child stuck in write and the parent stuck waiting for it.
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal has no exit code and counts as failed too, so a report cut short
    // by a crash is not returned.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
  }
  // The check of a drop file written under `name` in the game directory.
  CheckReport CheckDrop(const char* name, std::string_view text) {
    // The file stays after the check, so a test can name the same path again with other options.
    Write(game_ / name, text);
    return Check({"--dropfile", (game_ / name).string(), "--data-dir", game_.string()});
  }

  // GoogleTest builds a new fixture object for each test, so this initializer runs once per test
  // and no two tests share a directory.
  fs::path game_ = GameDirectoryWithoutSf();
};

std::string Dorinfo(const char* graphics, const char* minutes) {
  return std::string(
             "BBS\r\nSYS\r\nOP\r\nCOM1\r\n38400 BAUD,N,8,1\r\n 0\r\nDUSTY\r\nRIDER\r\nTOWN\r\n") +
         graphics + "\r\n10\r\n" + minutes + "\r\n";
}

// A DOOR.SYS with no caller's name on its line 10.
std::string NamelessDoorSys() {
  std::string text = "COM1:\r\n38400\r\n";
  for (int line = 3; line <= 18; ++line) text += "\r\n";
  return text + "30\r\nGR\r\n";
}

TEST_F(CallCheck, SaysWhatTheDoorWouldDoWithAGoodCall) {
  // Type 2 with handle -1, as some BBSes write it for standard I/O, is no
  // socket missing.
  CheckReport telnetStdio = CheckDrop("door32.sys", Door32Sys(2, -1));
  // Checked by itself, since the next CheckDrop writes over the same door32.sys.
  EXPECT_EQ(telnetStdio.problems, 0) << telnetStdio.text;
  CheckReport report = CheckDrop("door32.sys", Door32Sys(0, -1));
  EXPECT_EQ(report.problems, 0) << report.text;
  // The list needs one element type, hence the std::string around the plain literals beside the
  // concatenated lines. Entries that end in \n pin the end of the line too; the others leave the
  // rest of the line open.
  for (std::string line : {
           "Drop file:      " + (game_ / "door32.sys").string() + ", read as DOOR32.SYS\n",
           std::string("Caller:         Blade\n"),
           std::string("Minutes:        42\n"),
           std::string("ANSI:           on\n"),
           std::string("Link:           the caller on standard input and output (DOOR32.SYS "
                       "comm type 0, handle -1)"),
           std::string("Characters:     CP437 to the caller"),
           "Game directory: " + game_.string() + ", writable\n",
           std::string("  DELAY.DAT:    pacing number 250\n"),
           std::string("  REAVERS.TXT:  20 battle lines\n"),
           std::string("  GAME.DAT:     not there yet: made at the first call\n"),
           std::string("Ready: the door would play this call.\n"),
           std::string("serve --rlogin-user client (or --bbs TAG=CIDR:client)"),
       })
    EXPECT_NE(report.text.find(line), std::string::npos) << line << "\n" << report.text;
  EXPECT_EQ(report.text.find("Warrior:"), std::string::npos) << "a BBS's own names";
  CheckReport tagged = Check({"--dropfile", (game_ / "door32.sys").string(), "--data-dir",
                              game_.string(), "--bbs-tag", "dune"});
  // The same drop file with a tag: the player is no longer Blade but [dune]Blade, and the report
  // says so on a line it left out above.
  EXPECT_NE(tagged.text.find("Warrior:        [dune]Blade, of the players of dune\n"),
            std::string::npos)
      << tagged.text;
}

TEST_F(CallCheck, SaysWhereTheSysopWatchesTheNode) {
  CheckReport report = CheckDrop("door32.sys", Door32Sys(0, -1));
  const std::string socket = (game_ / "nodes" / "1.sock").string();
  EXPECT_NE(report.text.find("Watching:       node 1, at " + socket +
                             " (sandreavers watch --data-dir " + game_.string() + " 1)\n"),
            std::string::npos)
      << report.text;
  // Asked before ClaimNode below, so that nothing the claim may put in the directory can be taken
  // for the work of the check.
  EXPECT_FALSE(fs::exists(game_ / "nodes")) << "the check makes nothing";
  // Plays the part of a call already running on node 1, the node this drop file gives. The claim
  // is kept in a variable so that it lasts past the second check.
  NodeClaim running = ClaimNode(game_, 1);
  ASSERT_TRUE(running) << running.why;
  report = Check({"--dropfile", (game_ / "door32.sys").string(), "--data-dir", game_.string()});
  EXPECT_NE(report.text.find("Node:           PROBLEM: node 1 is held by a running call"),
            std::string::npos)
      << report.text;
  EXPECT_EQ(report.problems, 1) << "the call would be refused";
}

// Each case spoils one thing in an otherwise playable call, so a count of exactly 1 shows both
// that the fault is found and that nothing else is blamed for it. The graphics answer "0", for
// example, is a problem although the caller, the minutes and the link are fine.
TEST_F(CallCheck, NamesEachThingThatWouldSpoilTheCall) {
  struct Case {
    const char* name;
    std::string text;
    const char* says;
  } cases[] = {
      {"DORINFO1.DEF", Dorinfo("0", "60"),
       "ANSI:           PROBLEM: off (the drop file says \"0\")"},
      {"DORINFO1.DEF", Dorinfo("1", "3"), "Minutes:        PROBLEM: 3\n"},
      {"DORINFO1.DEF", Dorinfo("1", "soon"), "Minutes:        PROBLEM: 0 (the drop file says"},
      {"DOOR.SYS", NamelessDoorSys(), "Caller:         PROBLEM: the drop file names no caller"},
      {"DOOR32.SYS", Door32Sys(2, 99),
       "Link:           PROBLEM: the caller's socket, descriptor 99 (DOOR32.SYS comm type 2, "
       "handle 99): no open socket here"},
      {"DOOR32.SYS", Door32Sys(1, 98), "PROBLEM: the serial handle 98"},
      {"CALLER.TXT", "Someone\r\n", "its name matches no drop-file family"},
  };
  for (const Case& c : cases) {
    CheckReport report = CheckDrop(c.name, c.text);
    EXPECT_EQ(report.problems, 1) << report.text;
    EXPECT_NE(report.text.find(c.says), std::string::npos) << c.says << "\n" << report.text;
    EXPECT_NE(report.text.find("1 problem: the door would not play this call"), std::string::npos);
    // The next case may use another file name, so this one is removed to leave a single drop file
    // in the directory at a time.
    fs::remove(game_ / c.name);
  }
}

// A BBSDEV.DRP for a caller on stdio with no time limit.
std::string BbsdevDrp(const char* screen, const char* charset) {
  return std::string("1.0\r\nstdio\r\n\r\nSam Spade\r\nuser-17\r\n") + screen +
         "\r\nY\r\nN\r\n\r\n\r\n" + charset +
         "\r\nen-GB\r\nSome BBS 2.1\r\nBoard\r\nSysop\r\n20\r\n2\r\nN\r\n";
}

TEST_F(CallCheck, ReadsBbsdevDrpFromItsPathOrTheEnvironment) {
  CheckReport report = CheckDrop("BBSDEV.DRP", BbsdevDrp("80\r\n25", "UTF-8"));
  EXPECT_EQ(report.problems, 0) << report.text;
  // The empty time limit shows up as 32767 minutes, and the character set in the file selects
  // UTF-8 although no encoding option is given.
  for (std::string line : {
           "Drop file:      " + (game_ / "BBSDEV.DRP").string() + ", read as BBSDEV.DRP\n",
           std::string("Caller:         Sam Spade\n"),
           std::string("Minutes:        32767\n"),
           std::string("Screen:         80 x 25\n"),
           std::string("Language:       en-GB\n"),
           std::string("User key:       user-17\n"),
           std::string("Link:           the caller on standard input and output (BBSDEV.DRP "
                       "communications type stdio)"),
           std::string("Characters:     UTF-8 to the caller (BBSDEV.DRP's character set)"),
           std::string("Watching:       node 2"),
       })
    EXPECT_NE(report.text.find(line), std::string::npos) << line << "\n" << report.text;

  // The options are filled in by hand instead of through Check: the path the environment would
  // supply goes straight into its field, and the variables of the test process are left alone.
  DoorOptions fromEnvironment;
  fromEnvironment.check = true;
  fromEnvironment.dataDir = game_;
  fromEnvironment.bbsdevFromEnvironment = game_ / "BBSDEV.DRP";
  report = CheckCall(fromEnvironment);
  EXPECT_NE(
      report.text.find((game_ / "BBSDEV.DRP").string() + " (from BBSDEV_DRP), read as BBSDEV.DRP"),
      std::string::npos)
      << report.text;

  // A screen narrower than 80 columns has to bring a remark directly under the Screen line. Only
  // the wording is tested here, not the count of problems.
  report = CheckDrop("BBSDEV.DRP", BbsdevDrp("64\r\n16", "IBM437"));
  EXPECT_NE(report.text.find("Screen:         64 x 16\n                The game draws 80 columns"),
            std::string::npos)
      << report.text;
  // An unknown character set refuses the whole drop file, so the reason appears on the Drop file
  // line and counts once.
  report = CheckDrop("BBSDEV.DRP", BbsdevDrp("80\r\n25", "KOI8-R"));
  EXPECT_EQ(report.problems, 1) << report.text;
  EXPECT_NE(report.text.find("Drop file:      PROBLEM: " + (game_ / "BBSDEV.DRP").string() +
                             ": line 12 (character set): \"KOI8-R\" is not a character set"),
            std::string::npos)
      << report.text;
}

// A drop file the door would refuse is reported with the reason, and a
// player file that is another account's link is named with its owner.
TEST_F(CallCheck, RefusedFilesAreReportedWithTheReason) {
  // A plain open of a FIFO for reading waits until somebody opens it for writing. No one does
  // here, so a check that opened it that way would hang instead of reporting.
  fs::path fifo = game_ / "node1" / "DOOR32.SYS";
  fs::create_directories(fifo.parent_path());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  CheckReport report = Check({"--dropfile", fifo.string(), "--data-dir", game_.string()});
  EXPECT_NE(
      report.text.find("Drop file:      PROBLEM: " + fifo.string() + ": not a file but a FIFO"),
      std::string::npos)
      << report.text;
  // Giving a file to another user takes root. For other users the test ends here, with the FIFO
  // half done.
  if (geteuid() != 0) return;  // the link must be given to nobody
  fs::create_symlink(game_ / "elsewhere.lst", game_ / "USER.LST");
  // lchown changes the link itself; chown would follow it to elsewhere.lst, which does not exist,
  // and fail. A group of -1 leaves the group as it is.
  ASSERT_EQ(lchown((game_ / "USER.LST").c_str(), 65534, static_cast<gid_t>(-1)), 0);
  report = Check({"--data-dir", game_.string()});
  EXPECT_NE(report.text.find("  USER.LST:     PROBLEM: " + (game_ / "USER.LST").string() +
                             " is a link owned by nobody; not followed"),
            std::string::npos)
      << report.text;
}

TEST_F(CallCheck, ADropFileNotFoundListsThePlacesTried) {
  // The name is in mixed case so that the two other spellings expected in the list, upper case and
  // lower case, differ from it and from each other. Not even the node1 directory exists.
  fs::path missing = game_ / "node1" / "Door32.Sys";
  CheckReport report = Check({"--dropfile", missing.string(), "--data-dir", game_.string()});
  // A count of 1 means the missing drop file is the only complaint: the parts that would have come
  // from it, such as the caller and the minutes, are not reported as problems as well.
  EXPECT_EQ(report.problems, 1);
  EXPECT_NE(report.text.find("Drop file:      PROBLEM: " + missing.string() + " not found"),
            std::string::npos)
      << report.text;
  EXPECT_NE(report.text.find((game_ / "node1" / "DOOR32.SYS").string() + ", " +
                             (game_ / "node1" / "door32.sys").string()),
            std::string::npos)
      << report.text;
  EXPECT_NE(report.text.find("  DELAY.DAT:    pacing number 250"), std::string::npos)
      << "the game directory is still checked";
}

// A classic line is told from the whole upper-cased path: a directory can
// make a DORINFO1.DEF an SF file, and a DOOR.SYS in a directory no family.
TEST_F(CallCheck, ABarePathReadAsAnotherFamilyIsAProblem) {
  // The SF in the directory's name outweighs the file's own name when the path is given bare. This
  // works as a test because the fixture's path has no SF in it; otherwise the DOOR.SYS case below
  // would be read as SF too.
  Write(game_ / "sfnode" / "DORINFO1.DEF", Dorinfo("1", "60"));
  CheckReport sf = Check({(game_ / "sfnode" / "DORINFO1.DEF").string()});
  EXPECT_NE(sf.text.find("read as SF, but the file's name is that of DORINFO"), std::string::npos)
      << sf.text;
  EXPECT_NE(sf.text.find("Give the file with --dropfile PATH"), std::string::npos);

  // One line is enough here, since what is expected is a complaint about the name.
  Write(game_ / "node1" / "DOOR.SYS", "COM1:\r\n");
  CheckReport none = Check({(game_ / "node1" / "DOOR.SYS").string()});
  EXPECT_NE(none.text.find("its name matches no drop-file family"), std::string::npos) << none.text;

  // The same files named with --dropfile are read as their names say.
  CheckReport named = Check(
      {"--dropfile", (game_ / "sfnode" / "DORINFO1.DEF").string(), "--data-dir", game_.string()});
  EXPECT_EQ(named.problems, 0) << named.text;
  EXPECT_NE(named.text.find("Caller:         Dusty Rider\n"), std::string::npos) << named.text;
}

// Runs without a drop file, so just the game directory is examined. Each case damages one file
// that a fresh directory has in good order.
TEST_F(CallCheck, SaysWhatIsWrongWithEachDataFile) {
  struct Case {
    const char* file;
    const char* content;  // null: the file is missing
    const char* says;
  } cases[] = {
      {"DELAY.DAT", nullptr, "  DELAY.DAT:    PROBLEM: missing"},
      {"DELAY.DAT", "fast\r\n", "  DELAY.DAT:    PROBLEM: does not hold a whole number"},
      {"REAVERS.TXT", "one\r\ntwo\r\n", "  REAVERS.TXT:  PROBLEM: does not hold 20 lines"},
  };
  for (const Case& c : cases) {
    // A directory for each case, so damage from one case cannot show in the next. It may have SF
    // in its path, since no drop file is named here.
    fs::path dir = MakeGameDirectory();
    fs::remove(dir / c.file);
    // With null content the removal above stands and the file is missing; otherwise the bad text
    // takes its place.
    if (c.content) Write(dir / c.file, c.content);
    CheckReport report = Check({"--data-dir", dir.string()});
    EXPECT_NE(report.text.find(c.says), std::string::npos) << c.says << "\n" << report.text;
    fs::remove_all(dir);
  }
}

// What a drop file says reaches the sysop's terminal as glyphs, never as
// controls; a FIFO or a directory in a file's place is named, not read.
TEST_F(CallCheck, NeitherADropFileNorTheDirectoryCanHoldTheCheckUp) {
  // Starts from a good drop file and swaps two fields for bytes a terminal would act on. If either
  // field were not found, replace would throw and the test would fail rather than pass on an
  // unchanged file.
  std::string hostile = Door32Sys(0, -1);
  hostile.replace(hostile.find("Blade"), 5, "\x1b]0;owned\x07\x1b[2J" + std::string(5000, 'x'));
  // The literal is in two pieces because a hex escape takes in every hex digit after it: written
  // together, \x9b31 would be one escape too large for a char. Byte 9b is the one-byte form of ESC
  // [, so a terminal that obeys C1 controls would take 31m after it as a colour change.
  hostile.replace(hostile.find("38400"), 5,
                  "\x9b"
                  "31m");
  // mkfifo fails on a name already in use, and the directory comes with a DELAY.DAT, so the FIFO
  // is made beside it and renamed into its place.
  ASSERT_EQ(mkfifo((game_ / "DELAY.DAT.fifo").c_str(), 0644), 0);
  fs::remove(game_ / "DELAY.DAT");
  fs::rename(game_ / "DELAY.DAT.fifo", game_ / "DELAY.DAT");
  fs::create_directory(game_ / "GAME.DAT");
  CheckReport report = CheckDrop("DOOR32.SYS", hostile);
  EXPECT_EQ(report.text.find('\x1b'), std::string::npos) << report.text;
  EXPECT_EQ(report.text.find('\x07'), std::string::npos);
  EXPECT_NE(report.text.find("Caller:         ]0;owned[2jxxx"), std::string::npos)
      << "the game's own name for the caller: controls dropped\n"
      << report.text;
  EXPECT_NE(report.text.find("Connection:     \u00a2"
                             "31m BAUD"),
            std::string::npos)
      << "CP437's 155 is a cent sign, not a C1 control\n"
      << report.text;
  // The name alone has 5000 x's, so a report under 4000 bytes cannot hold it in full.
  EXPECT_LT(report.text.size(), 4000u) << "long lines are cut";
  EXPECT_NE(report.text.find("  DELAY.DAT:    PROBLEM: not a file"), std::string::npos)
      << report.text;
  EXPECT_NE(report.text.find("  GAME.DAT:     PROBLEM: not a file"), std::string::npos)
      << report.text;
}

// Covers both ends of a link: SCORE.BLT leads to a file that exists, GAME.DAT to one that does
// not. A GAME.DAT that is simply absent is no problem, as it is made at the first call, but a link
// to nothing is one.
TEST_F(CallCheck, FollowsLinksToTheFilesTheGameRewrites) {
  fs::path bulletins = MakeGameDirectory();
  Write(bulletins / "sandreavers.ans", "");
  fs::create_symlink(bulletins / "sandreavers.ans", game_ / "SCORE.BLT");
  fs::create_symlink(bulletins / "gone.dat", game_ / "GAME.DAT");
  CheckReport report = Check({"--data-dir", game_.string()});
  EXPECT_NE(report.text.find("  SCORE.BLT:    a link to " +
                             (bulletins / "sandreavers.ans").string() + ", writable"),
            std::string::npos)
      << report.text;
  EXPECT_NE(report.text.find("  GAME.DAT:     PROBLEM: a link to " +
                             (bulletins / "gone.dat").string() + ", which is missing"),
            std::string::npos)
      << report.text;
  // TearDown removes the links in the game directory but leaves their targets, so this directory
  // is removed here.
  fs::remove_all(bulletins);
}

// The node's user (nobody, when the test runs as root) can read the game
// directory but not write it.
TEST_F(CallCheck, AGameDirectoryTheNodesUserCannotWrite) {
  // Others get read and search rights, so a child running as nobody can still look into the
  // directory and lacks just the right to write.
  fs::permissions(game_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  // Without root the child keeps the user who owns the directory, so the owner's own write bit has
  // to go for the directory to be unwritable.
  if (geteuid() != 0) fs::permissions(game_, fs::perms::owner_write, fs::perm_options::remove);
  // The group is changed before the user: once setuid has given up root, setgid would no longer be
  // permitted. When not run as root there is nothing to change and the check runs as the same
  // user.
  auto checked =
      CheckInChild([] { return geteuid() != 0 || (setgid(kNobody) == 0 && setuid(kNobody) == 0); },
                   {"--data-dir", game_.string()});
  ASSERT_TRUE(checked);
  const std::string& text = *checked;
  EXPECT_NE(text.find("Game directory: PROBLEM: " + game_.string() + " not writable: owned by"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("mode 0755"), std::string::npos) << text;
  EXPECT_NE(text.find("the door runs as "), std::string::npos) << text;
  // The owner needs the write bit back, or TearDown could not delete the entries in the directory.
  fs::permissions(game_, fs::perms::owner_write, fs::perm_options::add);
}

// A BBS's service unit with ProtectSystem=strict mounts the game directory
// read-only: that is said, not blamed on the files' owner.
TEST_F(CallCheck, AReadOnlyMountIsNoOwnershipProblem) {
  // Made beforehand because the child sees the directory read-only, and because a missing GAME.DAT
  // would be reported as not there yet instead of as not writable.
  Write(game_ / "GAME.DAT", "");
  const fs::path dir = game_;
  auto checked = CheckInChild(
      [&dir] {
        // The order matters. unshare gives the child its own mount table, and the private flag
        // keeps its changes from reaching the parent's. Binding the directory onto itself makes it
        // a mount point, which the last call can then turn read-only without touching the rest of
        // the file system; a first bind ignores the read-only flag. The mounts vanish with the
        // child, so TearDown can still delete the files.
        return unshare(CLONE_NEWNS) == 0 &&
               mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
               mount(nullptr, dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
      },
      {"--data-dir", game_.string()});
  // Where the system does not allow these mounts there is nothing to test, so the test is skipped
  // rather than failed.
  if (!checked) GTEST_SKIP() << "needs a mount namespace of its own";
  for (const std::string& line : {
           "Game directory: PROBLEM: " + game_.string() + " not writable on a read-only mount\n",
           "ProtectSystem=strict needs ReadWritePaths=" + game_.string() + ".\n",
           std::string("  GAME.DAT:     PROBLEM: not writable on a read-only mount\n"),
       })
    EXPECT_NE(checked->find(line), std::string::npos) << line << "\n" << *checked;
  // The wording of the ownership complaint must be absent, as the cause here is the mount and
  // changing the owner would not help.
  EXPECT_EQ(checked->find("owned by"), std::string::npos) << *checked;
}

// Two calls on one number: the hint says where the drop file's family
// carries the node.
TEST_F(CallCheck, ANodeClashGetsTheHintOfItsOwnFamily) {
  NodeClaim running = ClaimNode(game_, 1);
  ASSERT_TRUE(running) << running.why;
  const struct {
    const char* name;
    std::string text;
    std::string hint;
  } cases[] = {
      {"DORINFO1.DEF", Dorinfo("1", "60"), "DORINFOn.DEF says the node by its digit"},
      {"DOOR.SYS", NamelessDoorSys(), "(line 4 of DOOR.SYS)"},
      {"door32.sys", Door32Sys(0, -1), "(line 11 of DOOR32.SYS)"},
  };
  for (const auto& c : cases) {
    CheckReport report = CheckDrop(c.name, c.text);
    EXPECT_NE(report.text.find("node 1 is held by a running call"), std::string::npos)
        << report.text;
    EXPECT_NE(report.text.find(c.hint), std::string::npos) << c.name << "\n" << report.text;
    // Compares two truths, so it works both ways: the DOOR32.SYS hint has to be there for
    // door32.sys and must be absent for the other two.
    EXPECT_EQ(report.text.find("line 11 of DOOR32.SYS") != std::string::npos,
              std::string_view(c.name) == "door32.sys")
        << report.text;
  }
}

// A garbled record would make a returning player a new warrior: every line
// of the player files the door cannot read is named, with whose it is.
TEST_F(CallCheck, NamesEveryPlayerRecordItCannotRead) {
  // Bob's record is good and must not be named. Ann's has 5x0 where a number belongs, but her name
  // can still be read, so the report can say whose calls are affected. The third line has no name
  // at all. In USER.LST the second name lacks its closing quote.
  Write(game_ / "GAME.DAT", "\"Bob\",0,0,5,20,20,0,0,0\r\n\"Ann\",0,1,5x0,20,20,0,0,0\r\n,,,\r\n");
  Write(game_ / "USER.LST", "\"Bob\"\r\n\"Ann\r\n");
  CheckReport report = Check({"--data-dir", game_.string()});
  for (const char* line : {
           "  GAME.DAT:     PROBLEM: line 2 cannot be read: \"Ann\",0,1,5x0,20,20,0,0,0\n"
           "                A call of Ann ends with an error until it is mended.\n",
           "  GAME.DAT:     PROBLEM: line 3 cannot be read: ,,,\n"
           "                It names nobody the door can tell.\n",
           "  USER.LST:     PROBLEM: line 2 cannot be read: \"Ann\n",
       })
    EXPECT_NE(report.text.find(line), std::string::npos) << line << "\n" << report.text;
  EXPECT_EQ(report.text.find("Ready"), std::string::npos) << report.text;
}

// New files made with the door's umask in a directory its group shares.
TEST_F(CallCheck, WarnsOfAUmaskThatShutsOutTheGroup) {
  // The set-group-ID bit gives new files the directory's group, and that group may write here, so
  // a umask that takes away group rights matters. New files start from 0666: 077 leaves 0600 and
  // 022 leaves 0644, both without group write, while 007 leaves 0660 and draws no warning.
  fs::permissions(game_, static_cast<fs::perms>(02770));
  const struct {
    mode_t mask;
    const char* warning;  // nothing when none is due
  } cases[] = {
      {077,
       "Umask:          0077: WARNING: new files would be 0600, shutting out the directory's "
       "group\n"},
      {022, "Umask:          0022: WARNING: new files would be 0644"},
      {007, nullptr},
  };
  // The count under a umask that draws no warning is the yardstick for the cases below, so the
  // test does not depend on the directory having no problems of its own.
  const mode_t before = umask(007);
  const int problems = Check({"--data-dir", game_.string()}).problems;
  umask(before);
  for (const auto& c : cases) {
    // The umask belongs to the whole process, so it is set just for the check and put back before
    // the expectations, leaving other tests unaffected.
    const mode_t old = umask(c.mask);
    CheckReport report = Check({"--data-dir", game_.string()});
    umask(old);
    if (c.warning)
      EXPECT_NE(report.text.find(c.warning), std::string::npos) << report.text;
    else
      EXPECT_EQ(report.text.find("Umask:"), std::string::npos) << report.text;
    EXPECT_EQ(report.problems, problems) << "a warning, not a problem";
  }
}

// A link the BBS relays is said to be one, with what that means for the
// caller's bytes and for hanging up.
TEST_F(CallCheck, SaysWhenTheBbsRelaysTheCall) {
  // A real connection within this machine. The check runs in this process, so the descriptor
  // number written to the drop file is valid for it as it stands.
  auto [bbs, doorsEnd] = LoopbackConnection();
  ASSERT_GE(doorsEnd, 0);
  Write(game_ / "door32.sys", Door32Sys(2, doorsEnd));
  const std::string drop = (game_ / "door32.sys").string();
  // Expected in each relayed case and absent from the direct one, since what a hang-up does
  // depends on who holds the caller's connection.
  const std::string hangUps =
      "                Its hang-ups (Alt-H, time, inactivity) end the door: the BBS ends the "
      "call.\n";
  struct Case {
    std::vector<std::string> args;
    std::string telnet;
  };
  // Three grounds for calling the link relayed, each named in the report: a local connection with
  // no option given, a port passed with --connect, and the explicit --relayed. The options are
  // added after the same drop file each time, so the wording shows which ground won.
  const Case cases[] = {
      {{},
       "relayed: the BBS has decoded it (a connection from this machine); plain bytes, every "
       "one a key\n"},
      {{"--connect", "4000"}, "relayed: the BBS has decoded it (a port the BBS opened)"},
      {{"--stdio", "--relayed"}, "relayed: the BBS has decoded it (--relayed)"},
  };
  // The counter-example: --no-relay overrules what the local connection suggests, so telnet is
  // answered and the note on hang-ups must not appear.
  CheckReport own = Check({"--dropfile", drop, "--data-dir", game_.string(), "--no-relay"});
  EXPECT_NE(own.text.find("Telnet:         answered when"), std::string::npos) << own.text;
  EXPECT_EQ(own.text.find(hangUps), std::string::npos) << own.text;
  for (const Case& c : cases) {
    std::vector<std::string> args{"--dropfile", drop, "--data-dir", game_.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    CheckReport report = Check(args);
    EXPECT_NE(report.text.find("Telnet:         " + c.telnet), std::string::npos) << report.text;
    EXPECT_NE(report.text.find(hangUps), std::string::npos) << report.text;
    EXPECT_EQ(report.problems, 0) << report.text;
  }
  // Both ends stay open until the last check, since a closed descriptor would be reported as no
  // open socket.
  close(bbs);
  close(doorsEnd);
}

// A BBS that names itself in DOOR32.SYS gets the encoding advice that fits
// it, and an option that would have its translation done twice is a problem.
TEST_F(CallCheck, SaysWhichEncodingOptionEachBbsWants) {
  // Swaps the eight letters of Test BBS for another program's name and leaves the rest of the file
  // as it was. replace throws if the name is not found, so a changed sample file cannot go
  // unnoticed.
  auto door32 = [](const std::string& software) {
    std::string text = Door32Sys(0, -1);
    return text.replace(text.find("Test BBS"), 8, software);
  };
  const std::string drop = (game_ / "door32.sys").string();
  struct Case {
    const char* software;
    std::vector<std::string> options;
    int problems;
    std::string says;  // under the Characters line, or in it
  };
  // The same BBS appears with and without an encoding option, because the option is what turns
  // advice into a problem. One name is in capitals, to show that case does not matter in
  // recognising it.
  const Case cases[] = {
      {"Synchronet 3.20a-Linux",
       {},
       0,
       "CP437 to the caller (a BBS terminal; --utf8 for others)\n"
       "                Synchronet translates CP437 for its UTF-8 callers itself,\n"},
      {"Synchronet",
       {"--utf8"},
       1,
       "Characters:     PROBLEM: UTF-8 to the caller (--utf8), but Synchronet translates CP437 "
       "to UTF-8 itself\n"},
      {"SYNCHRONET", {"--detect-encoding"}, 1, "but Synchronet translates CP437 to UTF-8 itself"},
      {"ENiGMA-BBS", {}, 0, "ENiGMA: with encoding: cp437 its UTF-8 callers see no card suits\n"},
      {"ENiGMA-BBS", {"--utf8"}, 0, "--utf8 only with encoding: utf8.\n"},
  };
  for (const Case& c : cases) {
    Write(game_ / "door32.sys", door32(c.software));
    std::vector<std::string> args{"--dropfile", drop, "--data-dir", game_.string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    CheckReport report = Check(args);
    EXPECT_NE(report.text.find(c.says), std::string::npos) << c.software << "\n" << report.text;
    EXPECT_EQ(report.problems, c.problems) << c.software << "\n" << report.text;
  }
  // The unchanged sample names a BBS the check has no advice for, so neither kind of advice may
  // appear.
  CheckReport unknown = CheckDrop("door32.sys", Door32Sys(0, -1));
  EXPECT_EQ(unknown.text.find("translates"), std::string::npos) << unknown.text;
  EXPECT_EQ(unknown.text.find("encoding:"), std::string::npos) << unknown.text;
}

// The real binary on a socket: --check reads the drop file, says what it
// found, and sends the caller nothing, writes no file but its log.
TEST(CallCheckBinary, LeavesTheLinkAndTheFilesAlone) {
  GameDirectory dir;
  int pair[2], out[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  ASSERT_EQ(pipe(out), 0);
  // Handle 3 has to match the descriptor at which DoorBinary is given the socket below.
  dir.Write("DOOR32.SYS", Door32Sys(2, 3));
  // Counted after the drop file is written, so that any difference at the end comes from the door.
  auto before = std::distance(fs::directory_iterator(dir.path), fs::directory_iterator());
  Process door =
      DoorBinary({"--check", "--dropfile", "DOOR32.SYS"}, dir, {{1, out[1]}, {3, pair[1]}});
  // The test's own copies are closed so that the door holds the last ones. Otherwise neither the
  // report's pipe nor the socket would reach its end when the door exits.
  close(pair[1]);
  close(out[1]);
  std::string report;
  // Read to the end before Wait, so that a long report cannot fill the pipe and leave the door
  // blocked while the test waits for it.
  ReadToEnd(out[0], report);
  close(out[0]);
  EXPECT_EQ(door.Wait(), 0) << report;
  EXPECT_NE(report.find("Link:           the caller's socket, descriptor 3 (DOOR32.SYS comm type "
                        "2, handle 3)\n"),
            std::string::npos)
      << report;
  EXPECT_NE(
      report.find("Telnet:         answered when the caller's side starts it; the door starts "
                  "none\n"),
      std::string::npos)
      << report;
  // The hint to watch gives the program's full path, which sudo's PATH lacks.
  EXPECT_NE(report.find("(" + fs::canonical(SANDREAVERS_BINARY).string() + " watch --data-dir "),
            std::string::npos)
      << report;
  // No waiting is needed: the door has already exited, so its closed end shows at once. A byte it
  // had sent would be delivered first and read would return 1, so a result of 0 proves that
  // nothing was sent.
  pollfd peer{pair[0], POLLIN, 0};
  ASSERT_EQ(poll(&peer, 1, 0), 1) << "the door has ended, so its side is closed";
  char byte;
  EXPECT_EQ(read(pair[0], &byte, 1), 0) << "and it sent the caller nothing";
  close(pair[0]);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), before + 1)
      << "the log is the one file made";
  // The report goes to the log as well, each line looked for here being marked with the node and
  // --check.
  EXPECT_NE(
      dir.Read("sandreavers.log").find("node 1: --check: Link:           the caller's socket"),
      std::string::npos)
      << dir.Read("sandreavers.log");
}

}  // namespace
