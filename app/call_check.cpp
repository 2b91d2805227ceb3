/*
 * Works out what a door call with the given options would meet and tells the sysop in a text
 * report with a problem count. CheckCall has PrepareCall settle the drop file, session and link,
 * then hands the one Report to the sections in turn: drop file, caller, link, local screen, node.
 * A drop file that is refused, not found or of no known family skips those sections, but the game
 * directory is examined in every case. The sections share no state but the Report, which they only
 * add to, so the order of the calls is the order of the text. Report::Done comes last, as it adds
 * the verdict from the count.
 */
#include "app/call_check.h"

#include <grp.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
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
#include "store/atomic_file.h"
#include "store/game_data.h"
#include "store/player_key.h"
#include "store/player_store.h"
#include "store/safe_name.h"
#include "term/cp437.h"
#include "watch/node_socket.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFewestMinutes = 4;  // the game ends a call with fewer at once

// Gathers the text and counts the problems together. Only Problem raises the count: a Line or
// Hint, even one worded as a warning, leaves the verdict at "Ready".
class Report {
 public:
  void Line(std::string_view label, const std::string& value) {
    text_ += std::string(label) + ":";
    // Values start in column 16 counted from 0: "Caller" has 6 letters, so a colon and 9 spaces
    // follow. A label of 15 letters or more still gets one space, and its value then starts
    // further right.
    text_ += std::string(label.size() < 15 ? 15 - label.size() : 1, ' ') + value + "\n";
  }
  void Problem(std::string_view label, const std::string& value, const std::string& fix) {
    ++problems_;
    Line(label, "PROBLEM: " + value);
    Hint(fix);
  }
  // The 16 spaces put a hint under the values of Line, so the two widths must change together.
  // Empty text adds no line, which lets Problem be called with "" where there is no advice to
  // give.
  void Hint(const std::string& text) {
    if (!text.empty()) text_ += std::string(16, ' ') + text + "\n";
  }
  void Blank() { text_ += "\n"; }
  // Adds the verdict to the text itself, so it must be called once, after the last section; a
  // second call would add a second verdict.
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
  // getgrgid gives null for a group with no entry, and the bare number is shown then. The name is
  // copied into the returned string, as the entry's own storage may be reused by the next lookup.
  if (const group* g = getgrgid(gid)) return g->gr_name;
  return "gid " + NumText(gid);
}

// Names the effective user and group, the ids the kernel goes by when a file is opened, so the
// sysop can hold them against the owner and mode from Ownership.
std::string RunsAs() {
  return "the door runs as " + UserName(geteuid()) + " (group " + GroupName(getegid()) + ")";
}

// "owned by bbs:bbs, mode 0644"
std::string Ownership(const fs::path& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return "cannot be examined";
  char mode[8];
  // The mask drops the file-type bits and keeps the permission, set-id and sticky bits: a plain
  // file's 0100644 is shown as 0644.
  std::snprintf(mode, sizeof mode, "%04o", status.st_mode & 07777);
  return "owned by " + UserName(status.st_uid) + ":" + GroupName(status.st_gid) + ", mode " + mode;
}

// Whether `path` lies on a mount that is read-only: a BBS's service unit
// with ProtectSystem=strict makes one, whoever owns the files.
bool OnReadOnlyMount(const fs::path& path) {
  // A failed statvfs, as for a path that does not exist, counts as not read-only; the report then
  // falls back to owner and mode.
  struct statvfs mount {};
  return statvfs(path.c_str(), &mount) == 0 && (mount.f_flag & ST_RDONLY);
}

// The game directory or a file in it that the door may not write: a
// read-only mount, or its owner and mode against the door's user.
void NotWritable(Report& report, std::string_view label, const std::string& what,
                 const fs::path& path) {
  // The mount is asked about first, because owner and mode say nothing useful there: on a
  // read-only mount even a file the door owns with mode 0644 cannot be written.
  if (OnReadOnlyMount(path)) {
    std::error_code error;
    // ReadWritePaths is given the directory, not the file, since a save makes a temporary file
    // beside the old one and renames it. The error-code overload keeps a failed lookup from
    // throwing.
    const fs::path dir = fs::is_directory(path, error) ? path : path.parent_path();
    report.Problem(label, what + " on a read-only mount",
                   "Mount it read-write for the door: a BBS's systemd unit with");
    report.Hint("ProtectSystem=strict needs ReadWritePaths=" + dir.string() + ".");
    return;
  }
  report.Problem(label, what + ": " + Ownership(path), RunsAs() + ".");
}

// A drop file's text as the sysop's terminal may show it: CP437 drawn as
// UTF-8 (control bytes become their PC glyphs, never controls), and no
// longer than a line.
std::string Shown(std::string_view text) {
  constexpr size_t kLongest = 60;
  // The text is cut before it is translated, while one byte is still one character. Cutting the
  // UTF-8 afterwards could split a character of several bytes and would make the limit depend on
  // the glyphs.
  std::string shown = Cp437ToUtf8(text.substr(0, kLongest));
  return text.size() > kLongest ? shown + "..." : shown;
}

// Whether descriptor fd is an open socket in this process (looked at, never
// read or written).
bool IsSocketHere(int fd) {
  struct stat status;
  // fstat fails on a number that is not open here, so a stale handle from a drop file gives false,
  // as does a negative one.
  return fd >= 0 && fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
}

// Both ends must be terminals: with either one redirected, local play has no screen or no keys.
bool HaveTerminal() {
  return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

// --- the drop file ---

std::string GivenDropPath(const DoorOptions& line) {
  // With no drop file named this is an empty string, not an error.
  std::optional<DropFileName> name = NameOfDropFile(line);
  return name ? name->path.string() : "";
}

void DropFileNotFound(Report& report, const DoorOptions& line) {
  std::string tried;
  // Lists each path that was looked for, so that the sysop can see a wrong directory or a wrong
  // letter case in the name.
  for (const fs::path& candidate : DropFileCandidates(GivenDropPath(line)))
    tried += (tried.empty() ? "" : ", ") + candidate.string();
  report.Problem("Drop file", GivenDropPath(line) + " not found", "(tried " + tried + ")");
  report.Hint("The BBS writes it anew for every call, in the node's directory: give the path");
  report.Hint("it writes (look in the node's directory while a caller is on the door).");
}

// A bare path is told the classic way, from the whole upper-cased path; a
// directory in it can make it another family than its file's name says.
void DropFileFamily(Report& report, const DoorOptions& line, const DropFile& drop) {
  // Prefers the path the file was really found under, and falls back to the one given, so the
  // report has a path to show either way.
  std::string source = FindDropFile(GivenDropPath(line)).value_or(GivenDropPath(line)).string();
  if (!line.dropFile && line.barePath.empty()) source += " (from BBSDEV_DRP)";
  std::string read = source + ", read as " + std::string(DropFamilyName(drop.family));
  // byName is the family the file's own name stands for, while drop.family is the one it was read
  // as. They are compared only for a bare path. For example, "/bbs/sfdoors/door32.sys" holds "SF"
  // once upper-cased, so it may be read as SF though its name is that of DOOR32.SYS.
  DropFamily byName = DropFamilyOfFileName(GivenDropPath(line));
  const bool bare = !line.dropFile && !line.barePath.empty();
  // Tested before the mismatch, since a bare path of no family would otherwise be told as a clash
  // between two names.
  if (drop.family == DropFamily::kNone) {
    report.Problem("Drop file", source + ": its name matches no drop-file family",
                   "The door would read nothing and end the call at once (no minutes).");
  } else if (bare && byName != drop.family) {
    report.Problem("Drop file",
                   read + ", but the file's name is that of " + std::string(DropFamilyName(byName)),
                   "A bare path is told from the whole upper-cased path (a directory holding");
    report.Hint("\"SF\" makes it SF; DOOR.SYS, INFO.BBS, CHAIN.TXT only as the whole line).");
  } else {
    report.Line("Drop file", read);
    // Leaves here when the family is right, so the advice on --dropfile below follows only the two
    // problems.
    return;
  }
  report.Hint("Give the file with --dropfile PATH: its family is then told from the file's own");
  report.Hint("name, one of " + std::string(kDropFileNames) + ".");
}

// --- the caller ---

void Caller(Report& report, const std::optional<DropFile>& drop, const DoorSession& session,
            const std::string& home) {
  // The name is put through SafeName and ProperName so the report shows it as the game would.
  // ProperName changes it in place, and the Warrior line below is made from the changed name.
  std::string name = SafeName(session.userName);
  ProperName(name);
  // Looks at the name as the file gave it, not the cleaned one, which may no longer show that it
  // was blank. An empty name and one of spaces alone both give npos. Without a drop file there is
  // nobody to name, so a blank is no problem.
  if (drop && session.userName.find_first_not_of(' ') == std::string::npos)
    report.Problem("Caller", "the drop file names no caller (the game would say \"" + name + "\")",
                   "Is it really a " + std::string(DropFamilyName(drop->family)) +
                       "? sandreavers(6) lists the lines each family reads.");
  else
    report.Line("Caller", Shown(name));
  // Only a call with a home set gets this line: the key combines the home and the name, so it can
  // differ from the caller's plain name.
  if (!home.empty())
    report.Line("Warrior", Shown(PlayerKey(home, name)) + ", of the players of " + home);
  // Synchronet's RLogin sends the alias as the client user and the real
  // name as the server user; a server its calls reach must take the first.
  if (drop && drop->family == DropFamily::kDoor32)
    report.Hint(
        "A server that Synchronet's RLogin reaches takes the caller's alias with "
        "serve --rlogin-user client (or --bbs TAG=CIDR:client).");

  // The number is turned back into text and compared with the original, so whatever the parse
  // dropped or changed is shown. If "060" is read as 60, the line says: 60 (the drop file says
  // "060").
  int32_t minutes = ParseNumber(session.minutesText);
  std::string shown =
      NumText(minutes) + (session.minutesText == NumText(minutes)
                              ? ""
                              : " (the drop file says \"" + Shown(session.minutesText) + "\")");
  // 4 minutes pass and 3 are a problem. The limit is also written out in the message below, which
  // must change with kFewestMinutes.
  if (minutes < kFewestMinutes)
    report.Problem("Minutes", shown,
                   "The game ends a call with fewer than 4 minutes left at once, saving first.");
  else
    report.Line("Minutes", shown);

  // Only the exact text "1" counts as on; an empty field, "01" or "Y" is told as off, with the
  // text quoted.
  if (session.ansiText == "1")
    report.Line("ANSI", "on");
  else
    report.Problem("ANSI", "off (the drop file says \"" + Shown(session.ansiText) + "\")",
                   "The game tells callers without ANSI \"Sorry, but you need ANSI to play "
                   "this game.\" and ends the call.");
  if (!session.connectionText.empty()) report.Line("Connection", Shown(session.connectionText));
}

// What BBSDEV.DRP alone says of the caller.
void BbsdevCaller(Report& report, const BbsdevCall& call) {
  constexpr int kGameColumns = 80, kGameRows = 24;
  report.Line("Screen", NumText(call.columns) + " x " + NumText(call.rows));
  // A hint and not a problem: the call is still played on a small screen, so the count stays as it
  // is. Either side being short is enough, as with 80 by 23.
  if (call.columns < kGameColumns || call.rows < kGameRows)
    report.Hint("The game draws 80 columns by 24 rows: a smaller screen breaks its frames.");
  if (!call.language.empty()) {
    report.Line("Language", Shown(call.language));
    // Lower-casing first lets "en", "EN" and "en-US" pass alike; "de" gets the hint.
    if (!LowerCase(call.language).starts_with("en")) report.Hint("The game speaks English.");
  }
  if (!call.userKey.empty()) report.Line("User key", Shown(call.userKey));
  if (!call.software.empty()) report.Line("BBS", Shown(call.software));
}

// --- the caller's link ---

std::string WhyThisLink(const DoorOptions& line, const std::optional<DropFile>& drop,
                        LinkKind kind) {
  // The first match gives the reason, so the order matters: options on the command line come
  // before what the drop file says, and its DOOR32.SYS or BBSDEV.DRP fields before the plain port
  // text.
  if (line.socketFd) return "--socket";
  if (line.ttyDevice) return "--tty";
  if (line.connect) return "--connect";
  if (line.stdio) return "--stdio";
  if (drop && drop->door32)
    return "DOOR32.SYS comm type " + NumText(drop->door32->commType) + ", handle " +
           NumText(drop->door32->handle);
  if (drop && drop->bbsdev) {
    // Indexed by the value of the comm enumeration, so the words must stand in the order of its
    // enumerators. A new enumerator needs its word here too, or the index runs past the end.
    constexpr const char* kComms[] = {"local", "stdio", "socket"};
    return std::string("BBSDEV.DRP communications type ") +
           kComms[static_cast<int>(drop->bbsdev->comm)];
  }
  // For families that give only a port: the port's text is quoted, and the link kind already
  // chosen decides whether it is called local.
  if (drop)
    return "the drop file's port \"" + Shown(drop->session.portText) + "\" is " +
           (kind == LinkKind::kLocal ? "local" : "not local");
  return "no drop file";
}

// What standard input is, for a caller said to be on it.
std::string StdinKind() {
  struct stat status;
  // A failed fstat means descriptor 0 is not open. The terminal test has to come before S_ISCHR,
  // because a terminal is a character device too and would be told as "a device"; /dev/null does
  // end up there.
  if (fstat(STDIN_FILENO, &status) != 0) return "closed";
  if (isatty(STDIN_FILENO)) return "a terminal";
  if (S_ISSOCK(status.st_mode)) return "a socket";
  if (S_ISFIFO(status.st_mode)) return "a pipe";
  if (S_ISCHR(status.st_mode)) return "a device";
  return "a file";
}

void SocketLinkCheck(Report& report, int fd, const std::string& why) {
  std::string what = "the caller's socket, descriptor " + NumText(fd) + " (" + why + ")";
  // CallerLink also comes here with a DOOR32.SYS handle it has just found not to be an open
  // socket; this test then fails again and gives the sysop the advice below.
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
  // A device name comes from the options or the call, and is judged by its file alone. Without one
  // there is only an inherited descriptor, which can be asked about its modem lines.
  if (!link.device.empty()) {
    struct stat status;
    std::string what = "the serial line " + link.device + " (" + why + ")";
    // stat follows links, so a link to the modem's device is accepted. Anything but a character
    // device, such as a plain file left under that name, is told as no device.
    if (stat(link.device.c_str(), &status) != 0 || !S_ISCHR(status.st_mode))
      report.Problem("Link", what + ": no such device",
                     "Name the modem's device, e.g. /dev/ttyS0.");
    else if (access(link.device.c_str(), R_OK | W_OK) != 0)
      report.Problem("Link", what + ": " + Ownership(link.device) + ", " + RunsAs(),
                     "Add the node's user to the device's group (usually dialout).");
    else
      report.Line("Link", what + " (not opened by --check)");
    // Shown after each of the three outcomes above, as the cable matters even when the device
    // itself is in order.
    report.Hint(
        "The door watches its DCD line: a cable without DCD reads as a caller who hung up.");
    return;
  }
  std::string what = "the serial handle " + NumText(link.fd) + " (" + why + ")";
  int lines = 0;
  // This test comes before the ioctl, so a closed descriptor, a pipe or a file is told as no
  // terminal rather than as one without modem lines.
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

// Why the door takes the link for the BBS's relay.
std::string WhyRelayed(const DoorOptions& line, LinkKind kind) {
  // Only a --relayed that was given is named as the reason; otherwise the door inferred it, and
  // the link kind says from what.
  if (line.relayed == true) return "--relayed";
  return kind == LinkKind::kConnect ? "a port the BBS opened" : "a connection from this machine";
}

// What the door does about telnet on the link.
std::string TelnetText(const DoorOptions& line, const LinkChoice& link) {
  // An explicit --telnet or --no-telnet is answered first and hides the relay. After that a
  // relayed link counts as already decoded, and only an unrelayed socket answers telnet at all.
  if (line.telnet)
    return *line.telnet ? "the door negotiates it first (--telnet)" : "off (--no-telnet)";
  if (link.coding.relayed)
    return "relayed: the BBS has decoded it (" + WhyRelayed(line, link.kind) +
           "); plain bytes, every one a key";
  if (link.kind == LinkKind::kSocket)
    return "answered when the caller's side starts it; the door starts none";
  return "off: plain bytes (--telnet if the link reaches a telnet client nobody negotiated with)";
}

// DOOR32.SYS says a socket the door does not have (a stale file, or a
// check run by hand rather than by the BBS). Handle -1 means stdio.
bool Door32SocketMissing(const DoorOptions& line, const CallSetup& setup) {
  // Without a drop file this is an empty optional. The const reference keeps the temporary alive
  // until the function returns.
  const auto& door32 = setup.drop ? setup.drop->door32 : std::nullopt;
  // An option that names the link overrules the drop file, so its handle does not matter then.
  // With comm type 2, handle 5 and no descriptor 5 open the answer is true; with handle -1 it is
  // false.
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
      // Only names the address. The connection is not tried, so a port that nobody listens on is
      // still told as a plain line.
      report.Line("Link", "a TCP connection to " + link.address.host + ":" +
                              NumText(link.address.port) + ", made when the door starts");
      break;
  }
}

std::string CharactersText(const DoorOptions& line, const LinkChoice& link) {
  // UTF-8 without --utf8 on the line can only have come with the call, so it is credited to the
  // drop file. This test must precede the next, which would credit the option.
  if (link.coding.utf8 && !line.utf8) return "UTF-8 to the caller (BBSDEV.DRP's character set)";
  if (link.coding.utf8) return "UTF-8 to the caller (--utf8)";
  if (line.detectEncoding)
    return "UTF-8 or CP437, as the caller's terminal answers when asked (--detect-encoding)";
  return "CP437 to the caller (a BBS terminal; --utf8 for others)";
}

// BBSes that name themselves on line 4 of DOOR32.SYS, and what each makes of
// the door's CP437 for its callers.
struct BbsEncoding {
  std::string_view nameHas;  // in that line, upper-cased
  std::string_view shown;
  bool translates;  // it turns CP437 into UTF-8 for its UTF-8 callers itself
  std::array<std::string_view, 2> advice;
};

// Searched from the top, and the first name found wins. A new entry needs nameHas in capitals, as
// it is looked for in an upper-cased line and would not match otherwise.
constexpr BbsEncoding kBbsEncodings[] = {
    {"SYNCHRONET",
     "Synchronet",
     true,
     {"Synchronet translates CP437 for its UTF-8 callers itself,",
      "so the door sends CP437 (no --utf8, no --detect-encoding)."}},
    {"ENIGMA",
     "ENiGMA",
     false,
     {"ENiGMA: with encoding: cp437 its UTF-8 callers see no card suits",
      "(every value stays in place); --utf8 only with encoding: utf8."}},
};

// The BBS that wrote the call's DOOR32.SYS, when it is one the door knows.
const BbsEncoding* BbsOfCall(const DoorOptions& line, const CallSetup& setup) {
  // Only a call with DOOR32.SYS data can be matched; the others give null, and Characters then
  // leaves the advice out.
  if (!setup.drop || !setup.drop->door32) return nullptr;
  auto path = FindDropFile(GivenDropPath(line));
  // Reads the file itself again, no further than kLargestDropFile, for the line with the BBS's
  // name.
  BoundedRead read = ReadBoundedFile(path.value_or(GivenDropPath(line)), kLargestDropFile);
  std::vector<std::string> lines = SplitLines(read.bytes);
  // The count is tested before lines[3], the fourth line, is touched: a file cut short gives null
  // instead of a read past the end.
  if (read.outcome != BoundedRead::kRead || lines.size() < 4) return nullptr;
  std::string software = UpperCase(lines[3]);
  // The name may stand anywhere in the line, so a version after it does no harm: "Synchronet 3" is
  // upper-cased and matches SYNCHRONET.
  for (const BbsEncoding& bbs : kBbsEncodings)
    if (software.find(bbs.nameHas) != std::string::npos) return &bbs;
  return nullptr;
}

// Sending UTF-8 where the BBS translates CP437 itself reaches the caller
// translated twice: every frame and suit as two or three stray glyphs.
void Characters(Report& report, const DoorOptions& line, const CallSetup& setup) {
  const BbsEncoding* bbs = BbsOfCall(line, setup);
  std::string text = CharactersText(line, setup.link);
  // A worked case: the frame byte C4 sent as UTF-8 is E2 94 80. A BBS that takes these for three
  // CP437 characters translates each, and the caller sees three glyphs for one line piece.
  // --detect-encoding counts as well, because it may settle on UTF-8.
  if (bbs && bbs->translates && (setup.link.coding.utf8 || line.detectEncoding)) {
    report.Problem("Characters",
                   text + ", but " + std::string(bbs->shown) + " translates CP437 to UTF-8 itself",
                   "Leave the option out: UTF-8 callers would get every frame translated twice.");
    return;
  }
  report.Line("Characters", text);
  if (bbs)
    for (std::string_view advice : bbs->advice) report.Hint(std::string(advice));
}

void CallerLink(Report& report, const DoorOptions& line, const CallSetup& setup) {
  const LinkChoice& link = setup.link;
  std::string why = WhyThisLink(line, setup.drop, link.kind);
  // When the DOOR32.SYS socket is missing, the report follows the handle in the file and not the
  // link chosen, so the sysop sees which descriptor was expected.
  if (Door32SocketMissing(line, setup))
    SocketLinkCheck(report, setup.drop->door32->handle, why);
  else
    LinkOfKind(report, link, why);
  // Telnet, relays and character sets concern a remote caller only, so local play stops here.
  if (link.kind == LinkKind::kLocal) return;
  report.Line("Telnet", TelnetText(line, link));
  if (link.coding.relayed)
    report.Hint("Its hang-ups (Alt-H, time, inactivity) end the door: the BBS ends the call.");
  // Only when the relay was inferred for a socket: --relayed already states the sysop's wish, and
  // the other kinds are not guessed from where the connection comes from.
  if (link.coding.relayed && !line.relayed && link.kind == LinkKind::kSocket)
    report.Hint("(--no-relay if it is the caller's own connection, through a proxy here)");
  Characters(report, line, setup);
}

void LocalScreen(Report& report, const LinkChoice& link) {
  // Comes before the terminal test: stdin and stdout may well be a terminal here, but they are the
  // caller's and not the sysop's.
  if (link.kind == LinkKind::kStdio) {
    report.Line("Local screen", "none: the caller has the door's stdin and stdout");
    return;
  }
  if (!HaveTerminal()) {
    // The same lack has two meanings: local play cannot go on without a terminal, while a remote
    // call merely runs with nothing on the sysop's side.
    if (link.kind == LinkKind::kLocal)
      report.Problem("Local screen", "no terminal", "Local play needs a terminal.");
    else
      report.Line("Local screen", "none: no terminal (the door plays unseen)");
    return;
  }
  // A program starts in the "C" locale, so without this nl_langinfo would name that locale's
  // character set and not the one in the sysop's environment. It changes the locale for the whole
  // process.
  std::setlocale(LC_CTYPE, "");
  std::string charset = nl_langinfo(CODESET);
  report.Line("Local screen", "this terminal, with the status line and the sysop keys");
  if (charset != "UTF-8")
    report.Hint("It is drawn in UTF-8 but the locale says " + charset +
                ": set LANG=C.UTF-8 if it shows stray characters.");
}

// How the sysop runs this program from a shell: its full path, as a BBS's
// games directory is seldom on root's or sudo's PATH.
std::string ThisProgram() {
  std::error_code error;
  fs::path exe = fs::read_symlink("/proc/self/exe", error);
  // The path is used only if the link can be read and its file name matches. On Linux a program
  // replaced while running reads as "sandreavers (deleted)", and the plain name is given instead.
  return !error && exe.filename() == "sandreavers" ? exe.string() : "sandreavers";
}

// Where each family says the node, for a sysop whose nodes share a number.
constexpr std::pair<DropFamily, const char*> kNodeHints[] = {
    {DropFamily::kDorinfo,
     "DORINFOn.DEF says the node by its digit: give every node its own (DORINFO2.DEF for node "
     "2), or its own DOOR32.SYS."},
    {DropFamily::kDoorSys, "Give every node a number of its own (line 4 of DOOR.SYS)."},
    {DropFamily::kDoor32, "Give every node a number of its own (line 11 of DOOR32.SYS)."},
    {DropFamily::kBbsdev, "Give every node a number of its own (line 18 of BBSDEV.DRP)."},
};

std::string NodeClashHint(const std::optional<DropFile>& drop) {
  // Looks the drop file's family up in the table. A family without an entry, and a call with no
  // drop file, fall through to the advice below.
  for (const auto& [family, hint] : kNodeHints)
    if (drop && drop->family == family) return hint;
  return "This drop file says no node, so every call is node 1: give every node a DOOR32.SYS "
         "(its line 11) or a DORINFOn.DEF of its own.";
}

// The node's socket for the sysop's watchers, and how to watch it.
void Watching(Report& report, const std::optional<DropFile>& drop, const DoorSession& session,
              const fs::path& dir) {
  const int node = NodeNumber(session);
  const fs::path socket = NodeSocketPath(dir, node);
  const std::string number = std::to_string(node);
  // A held node is told as a problem and ends the section, so no watch command is given that would
  // show the other call. The holder may be unknown; the process is then left out of the message.
  if (NodeHeld(dir, node)) {
    std::optional<pid_t> holder = NodeHolder(dir, node);
    report.Problem("Node",
                   "node " + number + " is held by a running call" +
                       (holder ? " (process " + std::to_string(*holder) + ")" : "") +
                       "; this call would be refused",
                   NodeClashHint(drop));
    report.Hint("A server's nodes want numbers above the BBS's (serve --first-node).");
    return;
  }
  report.Line("Watching", "node " + number + ", at " + socket.string() + " (" + ThisProgram() +
                              " watch --data-dir " + dir.string() + " " + number + ")");
}

// --- the game's directory ---

// The default files that come with the game, when installed beside it.
std::optional<fs::path> DefaultFilesDirectory() {
  std::error_code error;
  fs::path exe = fs::read_symlink("/proc/self/exe", error);
  // Goes two levels up from the program: /usr/local/bin/sandreavers leads to
  // /usr/local/share/games/sandreavers.
  fs::path share = exe.parent_path().parent_path() / "share" / "games" / "sandreavers";
  // A failed link read is tested first, as the share path would then be built from an empty one.
  // DELAY.DAT stands for the whole set; the other files are not looked for.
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

// The wording "20 lines of battle text" in kReadFiles has this number written out and must change
// with it.
constexpr size_t kBattleLineCount = 20;

std::optional<std::string> BattleLineContents(const std::string& text) {
  // Only a shortage is refused: 19 lines give nothing, and 20 give "20 battle lines".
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

// Absence is normal for these until the game has made them, so CheckWrittenFile prints whenMissing
// as a plain line and the count stays as it is.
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
    // With installed defaults the advice is a ready cp command for this one file; otherwise it
    // says in words what to copy.
    report.Problem(label, "missing",
                   defaults
                       ? "cp " + (*defaults / file.name).string() + " " + dir.string() + "/"
                       : "Copy the game's default files (data/, or share/games/sandreavers) here.");
    return;
  }
  if (read.outcome == BoundedRead::kRefused) {
    // errno is read right after access, before another call can change it. Only a lack of
    // permission is explained by owner and mode; other refusals are told with the reader's own
    // reason.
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
  // Links are judged before the other tests, so a link the door refuses to follow is told as that
  // and not by what it points to.
  if (FollowedPath followed = FollowTrustedLinks(path); !followed.refusal.empty()) {
    report.Problem(label, followed.refusal, "");
    return;
  }
  std::error_code error;
  // exists follows links, so a link to nothing also lands here. is_symlink looks at the link
  // itself and tells that broken link from a file not made yet.
  if (!fs::exists(path, error)) {
    if (!fs::is_symlink(path, error)) {
      report.Line(label, file.whenMissing);
      return;
    }
    report.Problem(
        label, "a link to " + fs::read_symlink(path, error).string() + ", which is missing", "");
    return;
  }
  // From here on the directory that counts is the target's, as the temporary file is made and
  // renamed beside the real file, not beside the link.
  fs::path target = fs::canonical(path, error);
  std::string shown = fs::is_symlink(path, error) ? "a link to " + target.string() + ", " : "";
  if (!fs::is_regular_file(path, error))
    report.Problem(label, shown + "not a file", "");
  else if (access(path.c_str(), R_OK | W_OK) != 0)
    NotWritable(report, label, shown + "not writable", target);
  else if (access(target.parent_path().c_str(), W_OK | X_OK) != 0)
    NotWritable(report, label, shown + "its directory is not writable", target.parent_path());
  else
    report.Line(label, shown + "writable");
}

// The most unreadable lines a file's report names one by one.
constexpr size_t kUnreadableNamed = 10;

// Every line of GAME.DAT and USER.LST the door cannot read. The door keeps
// such a line as it stands; a caller it names is refused at login.
void PlayerRecords(Report& report, const fs::path& dir) {
  using Finder = std::vector<UnreadableLine> (*)(std::string_view);
  // Pairs each file with the function that finds its bad lines, as the two formats differ; the
  // rest of the loop is common to both.
  const std::pair<const char*, Finder> files[] = {{kGameData, UnreadableRecords},
                                                  {kUserList, UnreadableUsers}};
  for (const auto& [name, find] : files) {
    BoundedRead read = ReadBoundedFile(dir / name, kLargestPlayerFile);
    if (read.outcome != BoundedRead::kRead) continue;  // said of the file above
    const std::vector<UnreadableLine> lines = find(read.bytes);
    const std::string label = std::string("  ") + name;
    // Each named line counts as a problem, and the remainder counts as one more: with 25
    // unreadable lines, 10 are named, "15 more lines" follows, and the count rises by 11.
    for (size_t i = 0; i < lines.size() && i < kUnreadableNamed; ++i)
      report.Problem(label,
                     "line " + NumText(static_cast<long>(lines[i].number)) +
                         " cannot be read: " + Shown(lines[i].text),
                     lines[i].name.empty() ? "It names nobody the door can tell."
                                           : "A call of " + Shown(lines[i].name) +
                                                 " ends with an error until it is mended.");
    if (lines.size() > kUnreadableNamed)
      report.Problem(label,
                     NumText(static_cast<long>(lines.size() - kUnreadableNamed)) +
                         " more lines cannot be read",
                     "");
  }
}

// New player files are made with the door's umask; one that takes the
// group's bits locks the other nodes' users out of a directory they share.
void Umask(Report& report, const fs::path& dir) {
  // A process can read its mask through umask only by setting one. The old mask goes back at once,
  // and nothing may be put between the two calls: a file made there would get no mask at all.
  const mode_t mask = umask(0);
  umask(mask);
  struct stat status {};
  // Only a directory its group may write is taken as shared; in any other the mask shuts out
  // nobody who could use it before.
  if (stat(dir.c_str(), &status) != 0 || !(status.st_mode & S_IWGRP)) return;
  // Mask 0022 takes the group's write bit and goes on to the warning; 0007 leaves both group bits
  // alone and returns.
  if (!(mask & (S_IRGRP | S_IWGRP))) return;
  char text[80];
  // For mask 0022 the mode is 0666 without 0022, which is 0644. The finished text is 74
  // characters, so a longer wording needs a larger buffer than 80.
  std::snprintf(text, sizeof text,
                "%04o: WARNING: new files would be %04o, shutting out the directory's group",
                mask & 0777u, 0666u & ~mask & 0777u);
  // A Line and not a Problem, so the warning alone does not change the verdict.
  report.Line("Umask", text);
  report.Hint("Run the door with umask 007 (Synchronet: sbbs.ini [UNIX] umask = 007), or after");
  report.Hint("the first call: chmod g+rw " + dir.string() + "/*");
}

void GameDirectory(Report& report, const fs::path& dir) {
  // Write permission alone is not enough: making or renaming a file in a directory needs search
  // permission too. A directory that does not exist also fails here, and is told below as one that
  // "cannot be examined".
  if (access(dir.c_str(), W_OK | X_OK) == 0) {
    report.Line("Game directory", dir.string() + ", writable");
  } else if (OnReadOnlyMount(dir)) {
    NotWritable(report, "Game directory", dir.string() + " not writable", dir);
  } else {
    report.Problem("Game directory", dir.string() + " not writable: " + Ownership(dir),
                   RunsAs() + ": every node's user must be able to write here");
    report.Hint("(e.g. one group for them all: chgrp -R GROUP DIR; chmod -R g+rwX DIR).");
  }
  // The files are checked even when the directory is not writable, so that one run shows the sysop
  // all there is to mend.
  Umask(report, dir);
  for (const ReadFile& file : kReadFiles) CheckReadFile(report, dir, file);
  for (const WrittenFile& file : kWrittenFiles) CheckWrittenFile(report, dir, file);
  PlayerRecords(report, dir);
}

fs::path GameDirectoryOf(const DoorOptions& line) {
  // Works on the text of the path alone, so the directory need not exist, and links in it are not
  // resolved.
  fs::path dir = fs::absolute(line.dataDir).lexically_normal();
  // "/bbs/game/" keeps its last slash when normalised and so has no file name; parent_path makes
  // it "/bbs/game". The paths and commands in the report then show no double slash.
  return dir.has_filename() ? dir : dir.parent_path();
}

}  // namespace

CheckReport CheckCall(const DoorOptions& line) {
  Report report;
  report.Line("Checking", std::string("sandreavers ") + SANDREAVERS_VERSION +
                              " (only the log is written, the caller's link is left alone)");
  report.Blank();
  CallSetup setup = PrepareCall(line);
  // The branches run from the least to the most that is known: a refused file, one not found, one
  // of no family, then a usable call or local play. Each must come before the sections that rely
  // on its absence.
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
    if (setup.drop && setup.drop->bbsdev) BbsdevCaller(report, *setup.drop->bbsdev);
    CallerLink(report, line, setup);
    LocalScreen(report, setup.link);
    Watching(report, setup.drop, setup.session, GameDirectoryOf(line));
  }
  // Does not depend on the drop file, so it runs after a failed one too.
  GameDirectory(report, GameDirectoryOf(line));
  CheckReport done = report.Done();
  done.node = NodeNumber(setup.session);
  // After an error the link is not relied on, so the report is not said to be on the caller's
  // line.
  done.onCallersLine = setup.error.empty() && setup.link.kind == LinkKind::kStdio;
  return done;
}
