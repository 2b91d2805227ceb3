#include "app/call_check.h"

#include <grp.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/bounded_read.h"
#include "base/text.h"
#include "base/trusted_link.h"
#include "door/call_setup.h"
#include "door/node_claim.h"
#include "game/data_files.h"
#include "store/player_key.h"
#include "store/safe_name.h"
#include "term/cp437.h"
#include "watch/node_socket.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFewestMinutes = 4;  // the game ends a call with fewer at once

class Report {
 public:
  void Line(std::string_view label, const std::string& value) {
    text_ += std::string(label) + ":";
    text_ += std::string(label.size() < 15 ? 15 - label.size() : 1, ' ') + value + "\n";
  }
  void Problem(std::string_view label, const std::string& value, const std::string& fix) {
    ++problems_;
    Line(label, "PROBLEM: " + value);
    Hint(fix);
  }
  void Hint(const std::string& text) {
    if (!text.empty()) text_ += std::string(16, ' ') + text + "\n";
  }
  void Blank() { text_ += "\n"; }
  CheckReport Done() {
    if (problems_ == 0)
      text_ += "\nReady: the door would play this call.\n";
    else
      text_ += "\n" + NumText(problems_) + (problems_ == 1 ? " problem" : " problems") +
               ": the door would not play this call as it should.\n";
    return {text_, problems_};
  }

 private:
  std::string text_;
  int problems_ = 0;
};

std::string GroupName(gid_t gid) {
  if (const group* g = getgrgid(gid)) return g->gr_name;
  return "gid " + NumText(gid);
}

std::string RunsAs() {
  return "the door runs as " + UserName(geteuid()) + " (group " + GroupName(getegid()) + ")";
}

// "owned by bbs:bbs, mode 0644"
std::string Ownership(const fs::path& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return "cannot be examined";
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", status.st_mode & 07777);
  return "owned by " + UserName(status.st_uid) + ":" + GroupName(status.st_gid) + ", mode " + mode;
}

// A drop file's text as the sysop's terminal may show it: CP437 drawn as
// UTF-8 (control bytes become their PC glyphs, never controls), and no
// longer than a line.
std::string Shown(std::string_view text) {
  constexpr size_t kLongest = 60;
  std::string shown = Cp437ToUtf8(text.substr(0, kLongest));
  return text.size() > kLongest ? shown + "..." : shown;
}

// Whether descriptor fd is an open socket in this process (looked at, never
// read or written).
bool IsSocketHere(int fd) {
  struct stat status;
  return fd >= 0 && fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
}

bool HaveTerminal() {
  return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

// --- the drop file ---

std::string GivenDropPath(const DoorOptions& line) {
  return line.dropFile ? line.dropFile->string() : line.barePath;
}

void DropFileNotFound(Report& report, const DoorOptions& line) {
  std::string tried;
  for (const fs::path& candidate : DropFileCandidates(GivenDropPath(line)))
    tried += (tried.empty() ? "" : ", ") + candidate.string();
  report.Problem("Drop file", GivenDropPath(line) + " not found", "(tried " + tried + ")");
  report.Hint("The BBS writes it anew for every call, in the node's directory: give the path");
  report.Hint("it writes (look in the node's directory while a caller is on the door).");
}

// A bare path is told the classic way, from the whole upper-cased path; a
// directory in it can make it another family than its file's name says.
void DropFileFamily(Report& report, const DoorOptions& line, const DropFile& drop) {
  std::string source = FindDropFile(GivenDropPath(line)).value_or(GivenDropPath(line)).string();
  std::string read = source + ", read as " + std::string(DropFamilyName(drop.family));
  DropFamily byName = DropFamilyOfFileName(GivenDropPath(line));
  if (drop.family == DropFamily::kNone) {
    report.Problem("Drop file", source + ": its name matches no drop-file family",
                   "The door would read nothing and end the call at once (no minutes).");
  } else if (!line.dropFile && byName != drop.family) {
    report.Problem("Drop file",
                   read + ", but the file's name is that of " + std::string(DropFamilyName(byName)),
                   "A bare path is told from the whole upper-cased path (a directory holding");
    report.Hint("\"SF\" makes it SF; DOOR.SYS, INFO.BBS, CHAIN.TXT only as the whole line).");
  } else {
    report.Line("Drop file", read);
    return;
  }
  report.Hint("Give the file with --dropfile PATH: its family is then told from the file's own");
  report.Hint("name (DORINFO*.DEF, DOOR.SYS, DOOR32.SYS, INFO.BBS, CALLINFO*, SF*, CHAIN.TXT).");
}

// --- the caller ---

void Caller(Report& report, const std::optional<DropFile>& drop, const DoorSession& session,
            const std::string& home) {
  std::string name = SafeName(session.userName);
  ProperName(name);
  if (drop && session.userName.find_first_not_of(' ') == std::string::npos)
    report.Problem("Caller", "the drop file names no caller (the game would say \"" + name + "\")",
                   "Is it really a " + std::string(DropFamilyName(drop->family)) +
                       "? sandreavers(6) lists the lines each family reads.");
  else
    report.Line("Caller", Shown(name));
  if (!home.empty())
    report.Line("Warrior", Shown(PlayerKey(home, name)) + ", of the players of " + home);
  // Synchronet's RLogin sends the alias as the client user and the real
  // name as the server user; a server its calls reach must take the first.
  if (drop && drop->family == DropFamily::kDoor32)
    report.Hint(
        "A server that Synchronet's RLogin reaches takes the caller's alias with "
        "serve --rlogin-user client (or --bbs TAG=CIDR:client).");

  int32_t minutes = ParseNumber(session.minutesText);
  std::string shown =
      NumText(minutes) + (session.minutesText == NumText(minutes)
                              ? ""
                              : " (the drop file says \"" + Shown(session.minutesText) + "\")");
  if (minutes < kFewestMinutes)
    report.Problem("Minutes", shown,
                   "The game ends a call with fewer than 4 minutes left at once, saving first.");
  else
    report.Line("Minutes", shown);

  if (session.ansiText == "1")
    report.Line("ANSI", "on");
  else
    report.Problem("ANSI", "off (the drop file says \"" + Shown(session.ansiText) + "\")",
                   "The game tells callers without ANSI \"Sorry, but you need ANSI to play "
                   "this game.\" and ends the call.");
  if (!session.connectionText.empty()) report.Line("Connection", Shown(session.connectionText));
}

// --- the caller's link ---

std::string WhyThisLink(const DoorOptions& line, const std::optional<DropFile>& drop,
                        LinkKind kind) {
  if (line.socketFd) return "--socket";
  if (line.ttyDevice) return "--tty";
  if (line.connect) return "--connect";
  if (line.stdio) return "--stdio";
  if (drop && drop->door32)
    return "DOOR32.SYS comm type " + NumText(drop->door32->commType) + ", handle " +
           NumText(drop->door32->handle);
  if (drop)
    return "the drop file's port \"" + Shown(drop->session.portText) + "\" is " +
           (kind == LinkKind::kLocal ? "local" : "not local");
  return "no drop file";
}

// What standard input is, for a caller said to be on it.
std::string StdinKind() {
  struct stat status;
  if (fstat(STDIN_FILENO, &status) != 0) return "closed";
  if (isatty(STDIN_FILENO)) return "a terminal";
  if (S_ISSOCK(status.st_mode)) return "a socket";
  if (S_ISFIFO(status.st_mode)) return "a pipe";
  if (S_ISCHR(status.st_mode)) return "a device";
  return "a file";
}

void SocketLinkCheck(Report& report, int fd, const std::string& why) {
  std::string what = "the caller's socket, descriptor " + NumText(fd) + " (" + why + ")";
  if (IsSocketHere(fd)) {
    report.Line("Link", what);
    return;
  }
  report.Problem("Link", what + ": no open socket here",
                 "A socket is open only while the BBS runs the door: run --check from the BBS's");
  report.Hint("door command. A BBS that gives the caller on stdin/stdout wants --stdio, one that");
  report.Hint("opens a port for the door wants --connect PORT.");
}

// The serial line is not opened: opening a modem's line raises DTR and
// closing it hangs up. An inherited handle can be asked for its DCD.
void SerialLinkCheck(Report& report, const LinkChoice& link, const std::string& why) {
  if (!link.device.empty()) {
    struct stat status;
    std::string what = "the serial line " + link.device + " (" + why + ")";
    if (stat(link.device.c_str(), &status) != 0 || !S_ISCHR(status.st_mode))
      report.Problem("Link", what + ": no such device",
                     "Name the modem's device, e.g. /dev/ttyS0.");
    else if (access(link.device.c_str(), R_OK | W_OK) != 0)
      report.Problem("Link", what + ": " + Ownership(link.device) + ", " + RunsAs(),
                     "Add the node's user to the device's group (usually dialout).");
    else
      report.Line("Link", what + " (not opened by --check)");
    report.Hint(
        "The door watches its DCD line: a cable without DCD reads as a caller who hung up.");
    return;
  }
  std::string what = "the serial handle " + NumText(link.fd) + " (" + why + ")";
  int lines = 0;
  if (link.fd < 0 || !isatty(link.fd))
    report.Problem("Link", what + ": no open terminal here",
                   "Run --check from the BBS's door command, or name the device with --tty.");
  else if (ioctl(link.fd, TIOCMGET, &lines) != 0)
    report.Line("Link", what + ": no modem lines (a hang-up shows as its other side closing)");
  else if (!(lines & TIOCM_CAR))
    report.Problem(
        "Link", what + ": carrier (DCD) is down",
        "The door would end the call at once as a hang-up: check the cable carries DCD.");
  else
    report.Line("Link", what + ", carrier (DCD) up");
}

// What the door does about telnet on the link.
std::string TelnetText(const DoorOptions& line, LinkKind kind) {
  if (line.telnet)
    return *line.telnet ? "the door negotiates it first (--telnet)" : "off (--no-telnet)";
  if (kind == LinkKind::kSocket)
    return "answered when the caller's side starts it; the door starts none";
  return "off: plain bytes (--telnet if the link reaches a telnet client nobody negotiated with)";
}

// DOOR32.SYS says a socket the door does not have (a stale file, or a
// check run by hand rather than by the BBS). Handle -1 means stdio.
bool Door32SocketMissing(const DoorOptions& line, const CallSetup& setup) {
  const auto& door32 = setup.drop ? setup.drop->door32 : std::nullopt;
  return door32 && door32->commType == 2 && door32->handle >= 0 && !line.NamesLink() &&
         !IsSocketHere(door32->handle);
}

void LinkOfKind(Report& report, const LinkChoice& link, const std::string& why) {
  switch (link.kind) {
    case LinkKind::kLocal:
      report.Line("Link", "none: local play at this terminal (" + why + ")");
      break;
    case LinkKind::kStdio:
      report.Line("Link", "the caller on standard input and output (" + why + "); here stdin is " +
                              StdinKind());
      break;
    case LinkKind::kSocket:
      SocketLinkCheck(report, link.fd, why);
      break;
    case LinkKind::kSerial:
      SerialLinkCheck(report, link, why);
      break;
    case LinkKind::kConnect:
      report.Line("Link", "a TCP connection to " + link.address.host + ":" +
                              NumText(link.address.port) + ", made when the door starts");
      break;
  }
}

std::string CharactersText(const DoorOptions& line, const LinkChoice& link) {
  if (link.coding.utf8) return "UTF-8 to the caller (--utf8)";
  if (line.detectEncoding)
    return "UTF-8 or CP437, as the caller's terminal answers when asked (--detect-encoding)";
  return "CP437 to the caller (a BBS terminal; --utf8 for others)";
}

void CallerLink(Report& report, const DoorOptions& line, const CallSetup& setup) {
  const LinkChoice& link = setup.link;
  std::string why = WhyThisLink(line, setup.drop, link.kind);
  if (Door32SocketMissing(line, setup))
    SocketLinkCheck(report, setup.drop->door32->handle, why);
  else
    LinkOfKind(report, link, why);
  if (link.kind == LinkKind::kLocal) return;
  report.Line("Telnet", TelnetText(line, link.kind));
  report.Line("Characters", CharactersText(line, link));
}

void LocalScreen(Report& report, const LinkChoice& link) {
  if (link.kind == LinkKind::kStdio) {
    report.Line("Local screen", "none: the caller has the door's stdin and stdout");
    return;
  }
  if (!HaveTerminal()) {
    if (link.kind == LinkKind::kLocal)
      report.Problem("Local screen", "no terminal", "Local play needs a terminal.");
    else
      report.Line("Local screen", "none: no terminal (the door plays unseen)");
    return;
  }
  std::setlocale(LC_CTYPE, "");
  std::string charset = nl_langinfo(CODESET);
  report.Line("Local screen", "this terminal, with the status line and the sysop keys");
  if (charset != "UTF-8")
    report.Hint("It is drawn in UTF-8 but the locale says " + charset +
                ": set LANG=C.UTF-8 if it shows stray characters.");
}

// The node's socket for the sysop's watchers, and how to watch it.
void Watching(Report& report, const DoorSession& session, const fs::path& dir) {
  const int node = NodeNumber(session);
  const fs::path socket = NodeSocketPath(dir, node);
  const std::string number = std::to_string(node);
  if (NodeHeld(dir, node)) {
    std::optional<pid_t> holder = NodeHolder(dir, node);
    report.Problem("Node",
                   "node " + number + " is held by a running call" +
                       (holder ? " (process " + std::to_string(*holder) + ")" : "") +
                       "; this call would be refused",
                   "Give every node a number of its own (line 11 of DOOR32.SYS), and a "
                   "server's nodes numbers above the BBS's (serve --first-node).");
    return;
  }
  report.Line("Watching", "node " + number + ", at " + socket.string() +
                              " (sandreavers watch --data-dir " + dir.string() + " " + number +
                              ")");
}

// --- the game's directory ---

// The default files that come with the game, when installed beside it.
std::optional<fs::path> DefaultFilesDirectory() {
  std::error_code error;
  fs::path exe = fs::read_symlink("/proc/self/exe", error);
  fs::path share = exe.parent_path().parent_path() / "share" / "games" / "sandreavers";
  if (error || !fs::exists(share / "DELAY.DAT", error)) return std::nullopt;
  return share;
}

// A file the game only reads: what it holds, or nothing when it will not do.
using Contents = std::optional<std::string> (*)(const std::string& text);

std::optional<std::string> PacingContents(const std::string& text) {
  auto value = ParseStrikeDelay(text);
  if (!value) return std::nullopt;
  return "pacing number " + NumText(*value);
}

constexpr size_t kBattleLineCount = 20;

std::optional<std::string> BattleLineContents(const std::string& text) {
  if (FirstLines(text, kBattleLineCount).size() < kBattleLineCount) return std::nullopt;
  return NumText(kBattleLineCount) + " battle lines";
}

struct ReadFile {
  const char* name;
  Contents contents;
  const char* wanted;  // what the file must hold
};

constexpr ReadFile kReadFiles[] = {
    {"DELAY.DAT", PacingContents, "a whole number such as 250"},
    {"REAVERS.TXT", BattleLineContents, "20 lines of battle text"},
};

// Files the game rewrites: a temporary file beside the file (or beside the
// file a link points to) is renamed over it.
struct WrittenFile {
  const char* name;
  const char* whenMissing;
};

constexpr WrittenFile kWrittenFiles[] = {
    {"USER.LST", "not there yet: made at the first call"},
    {"GAME.DAT", "not there yet: made at the first call"},
    {"SCORE.BLT", "not there yet: written at the first save"},
    {"GAME.LCK", "not there yet: made at the first call"},
};

void CheckReadFile(Report& report, const fs::path& dir, const ReadFile& file) {
  fs::path path = dir / file.name;
  std::string label = std::string("  ") + file.name;
  BoundedRead read = ReadBoundedFile(path, kLargestDataFile);
  if (read.outcome == BoundedRead::kMissing) {
    auto defaults = DefaultFilesDirectory();
    report.Problem(label, "missing",
                   defaults
                       ? "cp " + (*defaults / file.name).string() + " " + dir.string() + "/"
                       : "Copy the game's default files (data/, or share/games/sandreavers) here.");
    return;
  }
  if (read.outcome == BoundedRead::kRefused) {
    if (access(path.c_str(), R_OK) != 0 && errno == EACCES)
      report.Problem(label, "cannot be read: " + Ownership(path), RunsAs() + ".");
    else
      report.Problem(label, read.reason, "");
    return;
  }
  if (auto contents = file.contents(read.bytes))
    report.Line(label, *contents);
  else
    report.Problem(label, std::string("does not hold ") + file.wanted, "");
}

void CheckWrittenFile(Report& report, const fs::path& dir, const WrittenFile& file) {
  fs::path path = dir / file.name;
  std::string label = std::string("  ") + file.name;
  if (FollowedPath followed = FollowTrustedLinks(path); !followed.refusal.empty()) {
    report.Problem(label, followed.refusal, "");
    return;
  }
  std::error_code error;
  if (!fs::exists(path, error)) {
    if (!fs::is_symlink(path, error)) {
      report.Line(label, file.whenMissing);
      return;
    }
    report.Problem(
        label, "a link to " + fs::read_symlink(path, error).string() + ", which is missing", "");
    return;
  }
  fs::path target = fs::canonical(path, error);
  std::string shown = fs::is_symlink(path, error) ? "a link to " + target.string() + ", " : "";
  if (!fs::is_regular_file(path, error))
    report.Problem(label, shown + "not a file", "");
  else if (access(path.c_str(), R_OK | W_OK) != 0)
    report.Problem(label, shown + "not writable: " + Ownership(path), RunsAs() + ".");
  else if (access(target.parent_path().c_str(), W_OK | X_OK) != 0)
    report.Problem(label,
                   shown + "its directory is not writable: " + Ownership(target.parent_path()),
                   RunsAs() + ".");
  else
    report.Line(label, shown + "writable");
}

void GameDirectory(Report& report, const fs::path& dir) {
  if (access(dir.c_str(), W_OK | X_OK) == 0) {
    report.Line("Game directory", dir.string() + ", writable");
  } else {
    report.Problem("Game directory", dir.string() + " not writable: " + Ownership(dir),
                   RunsAs() + ": every node's user must be able to write here");
    report.Hint("(e.g. one group for them all: chgrp -R GROUP DIR; chmod -R g+rwX DIR).");
  }
  for (const ReadFile& file : kReadFiles) CheckReadFile(report, dir, file);
  for (const WrittenFile& file : kWrittenFiles) CheckWrittenFile(report, dir, file);
}

fs::path GameDirectoryOf(const DoorOptions& line) {
  fs::path dir = fs::absolute(line.dataDir).lexically_normal();
  return dir.has_filename() ? dir : dir.parent_path();
}

}  // namespace

CheckReport CheckCall(const DoorOptions& line) {
  Report report;
  report.Line("Checking", std::string("sandreavers ") + SANDREAVERS_VERSION +
                              " (nothing is written, the caller's link is left alone)");
  report.Blank();
  CallSetup setup = PrepareCall(line);
  if (!setup.refusal.empty()) {
    report.Problem("Drop file", setup.refusal, "");
  } else if (!setup.error.empty()) {
    DropFileNotFound(report, line);
  } else if (setup.drop && setup.drop->family == DropFamily::kNone) {
    DropFileFamily(report, line, *setup.drop);  // nothing is read: the rest is moot
  } else {
    if (setup.drop)
      DropFileFamily(report, line, *setup.drop);
    else
      report.Line("Drop file", "none: local play");
    Caller(report, setup.drop, setup.session, line.home);
    CallerLink(report, line, setup);
    LocalScreen(report, setup.link);
    Watching(report, setup.session, GameDirectoryOf(line));
  }
  GameDirectory(report, GameDirectoryOf(line));
  return report.Done();
}
