#pragma once
// The drop file a BBS writes for the call: which family it belongs to (told
// from its name) and what its lines say, turned into the door's session.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/bounded_read.h"
#include "door/bbsdev_drop.h"
#include "door/door_config.h"

// The families of drop files; kNone reads nothing.
enum class DropFamily {
  kNone,
  kDorinfo,
  kDoorSys,
  kInfoBbs,
  kCallinf,
  kSf,
  kChainTxt,
  kDoor32,
  kBbsdev,
};

// How DOOR32.SYS says the caller is connected.
struct Door32Line {
  int commType = 0;  // 0 local, 1 serial, 2 telnet
  int handle = -1;   // the descriptor of the caller's line, -1 when none
};

struct DropFile {
  DropFamily family = DropFamily::kNone;
  DoorSession session;
  std::optional<Door32Line> door32;  // only for DOOR32.SYS
  std::optional<BbsdevCall> bbsdev;  // only for BBSDEV.DRP
};

// The family of a command-line path: every test runs on the whole
// upper-cased path, in order, and the last that matches wins; a path whose
// file name is DOOR32.SYS is that family, whatever its directories.
DropFamily DropFamilyOfPath(std::string_view upperPath);
// The family of a file named by the sysop: told from the file's own name in
// any case, whatever directory it lies in.
DropFamily DropFamilyOfFileName(std::string_view path);

// The lines of a text file, each without its end: CR LF, LF and CR alike.
std::vector<std::string> SplitLines(std::string_view text);
// The session a family's line map makes of these lines; lines missing at the
// end read as empty text. kNone leaves every value empty. BBSDEV.DRP is read
// strictly: it throws BbsdevLineBroken for a line the door cannot use.
DropFile ReadDropLines(DropFamily family, const std::vector<std::string>& lines);

// Where the file of `path` may be, in the order tried: the path as given,
// with its file name upper-cased or lower-cased, the whole path upper-cased.
std::vector<std::filesystem::path> DropFileCandidates(const std::filesystem::path& path);
// The first candidate that is a file this process may read.
std::optional<std::filesystem::path> FindDropFile(const std::filesystem::path& path);
// The most a drop file may hold: a few hundred bytes in every family.
inline constexpr size_t kLargestDropFile = 64 * kKilobyte;

// A drop file that is there but will not be read: a link the door does not
// trust, not a regular file, longer than kLargestDropFile, unreadable.
// what() names the file and the reason.
struct DropFileRefused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads the first candidate that exists, as the given family. Nothing when
// none of them exists; throws DropFileRefused when that one cannot be read
// (or, for BBSDEV.DRP, breaks a line: the reason names it).
std::optional<DropFile> ReadDropFile(const std::filesystem::path& path, DropFamily family);

// The names each family's files go by, for the sysop.
inline constexpr std::string_view kDropFileNames =
    "DORINFO*.DEF, DOOR.SYS, DOOR32.SYS, INFO.BBS, CALLINFO*, SF*, CHAIN.TXT, BBSDEV.DRP";

// The family's name as sysops know it ("DOOR32.SYS"); "none" for kNone.
std::string_view DropFamilyName(DropFamily family);
