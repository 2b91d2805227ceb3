/*
 * Checks what the sysop's log writes, where it goes and how its file is opened. Most SysopLog
 * tests use a RecordedLog, which stands in for the system log and collects complaints, and read
 * the file back with Slurp. The OpenLogFile tests call the opening function directly and look at
 * the file's mode, group and content. Several tests change the state of the whole process, such as
 * the umask or the file-size limit, and put it back before they assert; the one that mounts over
 * /dev does so in a child process.
 */
#include "base/log.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "support/odd_files.h"
#include "support/other_user.h"
#include "support/scratch_directory.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string Slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What one call to the system log carried: error is false for a Note and true for an Error.
struct SystemLine {
  bool error;
  std::string text;
};

// A log over a scratch file, with the system log and the complaints kept.
struct RecordedLog {
  // Both callbacks hold this, so the object has to stay where it was built; a copy would go on
  // filling the first one's vectors. They turn the views into strings because a view does not keep
  // its text alive.
  explicit RecordedLog(std::optional<fs::path> file)
      : log(
            "node 3: ", std::move(file),
            [this](std::string_view why) { complaints.emplace_back(why); },
            [this](bool error, std::string_view text) {
              system.push_back({error, std::string(text)});
            }) {}
  // The vectors stand before the log so that they are built before it and destroyed after it, and
  // a callback always has somewhere to write.
  std::vector<SystemLine> system;
  std::vector<std::string> complaints;
  SysopLog log;
};

TEST(SysopLog, EveryLineGoesEscapedToTheSystemLogAndTheFile) {
  ScratchDirectory dir("log");
  RecordedLog recorded(dir.path / "sandreavers.log");
  // Written raw, the line break would let a caller's name start a second, invented log line, and
  // the escape sequence would act on the terminal of whoever reads the log.
  recorded.log.Note("call from Ann\r\n2026-01-01 forged line\x1b[2J");
  recorded.log.Error("Cannot read DELAY.DAT");

  ASSERT_EQ(recorded.system.size(), 2u);
  EXPECT_FALSE(recorded.system[0].error);
  EXPECT_EQ(recorded.system[0].text, "node 3: call from Ann\\r\\n2026-01-01 forged line\\x1b[2J");
  EXPECT_TRUE(recorded.system[1].error);
  EXPECT_EQ(recorded.system[1].text, "node 3: Cannot read DELAY.DAT");

  std::string file = Slurp(dir.path / "sandreavers.log");
  std::vector<std::string> lines;
  // The stream takes its own copy of the text first, so using file again as the line buffer does
  // not disturb the loop.
  for (std::istringstream in(file); std::getline(in, file);) lines.push_back(file);
  ASSERT_EQ(lines.size(), 2u);
  // "2026-12-21 14:30:00 " and then the text.
  EXPECT_EQ(lines[0].substr(19), " node 3: call from Ann\\r\\n2026-01-01 forged line\\x1b[2J");
  // The date and time take 19 characters, 10 + 1 + 8, so the rest starts with the blank before the
  // prefix.
  EXPECT_EQ(lines[1].substr(19), " node 3: Cannot read DELAY.DAT");
  EXPECT_TRUE(recorded.complaints.empty());
}

TEST(SysopLog, ALineIsCutToItsBound) {
  ScratchDirectory dir("log");
  RecordedLog recorded(dir.path / "x.log");
  // Each \x01 is escaped to four characters, the longest form seen here, which is where the factor
  // 4 in the bounds below comes from.
  recorded.log.Note(std::string(kLongestLogText * 4, '\x01'));
  ASSERT_EQ(recorded.system.size(), 1u);
  const std::string& text = recorded.system[0].text;
  EXPECT_EQ(text.substr(text.size() - 3), "...");
  EXPECT_LE(text.size(), 4 * kLongestLogText + 3);
  // The file's line also has the 19 characters of date and time, a blank and a newline, which with
  // the three dots makes 24, within the 40 allowed.
  EXPECT_LT(Slurp(dir.path / "x.log").size(), 4 * kLongestLogText + 40);
}

TEST(SysopLog, AFileThatCannotBeWrittenIsSaidOnceAndTheSystemLogGoesOn) {
  ScratchDirectory dir("log");
  // The directory "missing" is never made, so the file cannot be opened.
  RecordedLog recorded(dir.path / "missing" / "x.log");
  recorded.log.Error("one");
  recorded.log.Error("two");
  ASSERT_EQ(recorded.complaints.size(), 1u);
  EXPECT_EQ(recorded.complaints[0], "cannot write the log " +
                                        (dir.path / "missing" / "x.log").string() +
                                        ": No such file or directory");
  EXPECT_EQ(recorded.system.size(), 2u);

  // A message with no other place to go can still ask for a file.
  recorded.log.UseFile(dir.path / "late.log");
  recorded.log.Error("three");
  EXPECT_NE(Slurp(dir.path / "late.log").find("node 3: three"), std::string::npos);
}

// A full disk (a file-size limit here) while the call goes on.
TEST(SysopLog, AWriteThatFailsIsSaidOnceAndTheCallGoesOn) {
  ScratchDirectory dir("log");
  RecordedLog recorded(dir.path / "x.log");
  recorded.log.Note("first");
  // By default SIGXFSZ kills the process. Ignored, it lets the write fail with an error that the
  // log can report.
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limit = saved;
  // The limit is the size the file has now, so not one more byte can be added. Only the soft limit
  // changes, which a process may raise again up to the hard one.
  limit.rlim_cur = fs::file_size(dir.path / "x.log");
  setrlimit(RLIMIT_FSIZE, &limit);
  recorded.log.Note("second");
  recorded.log.Error("third");
  // The limit goes back before the assertion below, which leaves the test at once when it fails
  // and would otherwise leave the limit on for later tests.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  ASSERT_EQ(recorded.complaints.size(), 1u);
  EXPECT_EQ(recorded.complaints[0], "cannot write the log: File too large");
  EXPECT_EQ(recorded.system.size(), 3u) << "the system log has every line";
}

// The system log as syslog(3) reaches it: a datagram socket at /dev/log,
// here one of the test's own in a mount namespace of its own.
TEST(SysopLog, TheSystemLogGetsTheLineUnderTheDoorsIdent) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    // The mounts are made private first, so that the tmpfs over /dev stays in this namespace and
    // does not spread to the system's own. Status 3 tells the parent that the setup was not
    // permitted, and the test is skipped.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "/dev", "tmpfs", 0, nullptr) != 0)
      _exit(3);
    int socket = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, "/dev/log");
    // The socket has to be bound before the log speaks, or the line would find nobody at /dev/log.
    if (bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(4);
    SysopLog("node 3: ", std::nullopt, nullptr).Error("call of Ann\r\nended");
    char said[512];
    // A local datagram is already queued when the sender returns, so there is no need to wait; a
    // line that never came ends in status 5 instead of a hang.
    ssize_t n = recv(socket, said, sizeof said, MSG_DONTWAIT);
    if (n <= 0) _exit(5);
    _exit(write(out[1], said, static_cast<size_t>(n)) == n ? 0 : 6);
  }
  // The parent's copy of the writing end must be closed, or the read loop below would never see
  // the end of the pipe.
  close(out[1]);
  std::string said;
  char buffer[512];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 3) GTEST_SKIP() << "needs a mount namespace";
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The number is facility times 8 plus severity: 1 * 8 + 3 = 11.
  EXPECT_TRUE(said.starts_with("<11>")) << said;  // the user facility, an error
  EXPECT_NE(
      said.find(" sandreavers[" + std::to_string(child) + "]: node 3: call of Ann\\r\\nended"),
      std::string::npos)
      << said;
}

TEST(OpenLogFile, RefusesWhatIsNoFileWithoutWaiting) {
  ScratchDirectory dir("log");
  struct Case {
    void (*make)(const fs::path&);
    std::string why;
  };
  const Case cases[] = {
      {MakeFifo, ": not a file"},
      {MakeLinkToDevZero, ": not a file"},
      {[](const fs::path& at) { fs::create_directory(at); }, ": Is a directory"},
  };
  int n = 0;
  for (const Case& c : cases) {
    fs::path file = dir.path / ("odd" + std::to_string(n++));
    c.make(file);
    std::string why;
    EXPECT_FALSE(OpenLogFile(file, why)) << file;
    EXPECT_EQ(why, file.string() + c.why);
  }
}

TEST(OpenLogFile, MakesTheFileForTheDirectorysGroupWhateverTheUmask) {
  ScratchDirectory dir("log");
  // The -1 leaves the owner alone and only the group changes, to one that the checks below can
  // tell from the process's own.
  ASSERT_EQ(chown(dir.path.c_str(), static_cast<uid_t>(-1), 65534), 0);
  // This umask would strip every group permission from a newly made file, so the 0660 below shows
  // that the mode is set regardless of it.
  mode_t old = umask(077);
  std::string why;
  UniqueFd fd = OpenLogFile(dir.path / "sandreavers.log", why);
  umask(old);
  ASSERT_TRUE(fd) << why;
  struct stat status {};
  ASSERT_EQ(stat((dir.path / "sandreavers.log").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0660u);
  EXPECT_EQ(status.st_gid, 65534u);

  // Opened again, it is appended to, not made anew.
  ASSERT_EQ(write(fd.Get(), "a\n", 2), 2);
  UniqueFd again = OpenLogFile(dir.path / "sandreavers.log", why);
  ASSERT_EQ(write(again.Get(), "b\n", 2), 2);
  EXPECT_EQ(Slurp(dir.path / "sandreavers.log"), "a\nb\n");

  // The server's own log is no node's business.
  old = umask(022);
  UniqueFd own = OpenLogFile(dir.path / "server.log", why, LogSharing::kOwner);
  umask(old);
  ASSERT_TRUE(own) << why;
  ASSERT_EQ(stat((dir.path / "server.log").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  // The directory still has group 65534, so this shows that kOwner keeps the process's own group
  // instead of taking the directory's.
  EXPECT_EQ(status.st_gid, getegid());
}

// Another user who may write in the game directory plants a link where
// the log goes, aimed at a file of the door's user.
TEST(OpenLogFile, APlantedLinkIsNotFollowed) {
  if (!CanActAsOthers()) GTEST_SKIP() << "needs another account";
  ScratchDirectory dir("log");
  fs::permissions(dir.path, fs::perms(0777));
  std::ofstream(dir.path / "precious") << "keep\n";
  fs::create_symlink(dir.path / "precious", dir.path / "sandreavers.log");
  // lchown changes the link itself, where chown would follow it and give away the target.
  ASSERT_EQ(lchown((dir.path / "sandreavers.log").c_str(), kNobody.uid, kNobody.gid), 0);
  std::string why;
  EXPECT_FALSE(OpenLogFile(dir.path / "sandreavers.log", why));
  EXPECT_NE(why.find("not followed"), std::string::npos) << why;
  // The refusal alone is not enough: the target must also be neither emptied nor added to.
  EXPECT_EQ(Slurp(dir.path / "precious"), "keep\n");
}

}  // namespace
