#include "door/drop_file.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "base/text.h"

namespace {

using enum DropFamily;

// How a family's name is recognised.
enum class Match { kContains, kEquals, kStartsWith, kFileName };

struct NameTest {
  Match match;
  std::string_view text;
  DropFamily family;
};

// The command-line tests, in the order they run; the last match wins.
constexpr std::array kPathTests{
    NameTest{Match::kContains, "DORINFO", kDorinfo},
    NameTest{Match::kEquals, "DOOR.SYS", kDoorSys},
    NameTest{Match::kContains, "CALLINF", kCallinf},
    NameTest{Match::kEquals, "INFO.BBS", kInfoBbs},
    NameTest{Match::kContains, "SF", kSf},
    NameTest{Match::kEquals, "CHAIN.TXT", kChainTxt},
    // Today's BBSes write DOOR32.SYS and give its full path.
    NameTest{Match::kFileName, "DOOR32.SYS", kDoor32},
    NameTest{Match::kFileName, "BBSDEV.DRP", kBbsdev},
};

// The tests on a file's own name; at most one can match.
constexpr std::array kFileNameTests{
    NameTest{Match::kStartsWith, "DORINFO", kDorinfo},
    NameTest{Match::kEquals, "DOOR.SYS", kDoorSys},
    NameTest{Match::kStartsWith, "CALLINF", kCallinf},
    NameTest{Match::kEquals, "INFO.BBS", kInfoBbs},
    NameTest{Match::kStartsWith, "SF", kSf},
    NameTest{Match::kEquals, "CHAIN.TXT", kChainTxt},
    NameTest{Match::kEquals, "DOOR32.SYS", kDoor32},
    NameTest{Match::kEquals, "BBSDEV.DRP", kBbsdev},
};

bool Matches(const NameTest& test, std::string_view name) {
  switch (test.match) {
    case Match::kContains:
      return name.find(test.text) != std::string_view::npos;
    case Match::kEquals:
      return name == test.text;
    case Match::kStartsWith:
      return name.starts_with(test.text);
    case Match::kFileName: {
      if (!name.ends_with(test.text)) return false;
      size_t before = name.size() - test.text.size();
      return before == 0 || name[before - 1] == '/' || name[before - 1] == '\\';
    }
  }
  return false;
}

DropFamily LastMatch(std::span<const NameTest> tests, std::string_view name) {
  DropFamily family = kNone;
  for (const NameTest& test : tests)
    if (Matches(test, name)) family = test.family;
  return family;
}

// What one line of a drop file does to the session.
enum class Rule {
  kWhole,          // the field = the line
  kLastByte,       // the field = the line's last byte
  kFourthByte,     // the field = the line's 4th byte, empty when shorter
  kAppend,         // the field = the line + arg
  kJoin,           // the field += arg + the line + arg2
  kFlag,           // the field = "1" when the line is arg, else empty
  kAboveZero,      // the field = "1" when the line compares above "0", else the line
  kLocalWhen,      // the field = "0" when the line is arg
  kBaudCode,       // the field = the speed a code 1..4 stands for, else the line
  kSecondsToMins,  // the field = whole minutes of a count of seconds
  kEmulation,      // the field = "1" for emulations 1..4, else "0"
  kCommType,       // DOOR32.SYS comm type
  kHandle,         // DOOR32.SYS line handle
  kIfEmpty,        // the field = the line when the field is still empty
};

enum class Field { kUser, kConnection, kPort, kAnsi, kMinutes, kNode, kNone };

struct LineRule {
  int line;
  Field field;
  Rule rule;
  std::string_view arg = {};
  std::string_view arg2 = {};
};

struct LineMap {
  DropFamily family;
  int lines;                        // how many lines the family reads
  std::span<const LineRule> rules;  // applied in this order
};

constexpr std::array<LineRule, 6> kDorinfoRules{{
    {4, Field::kPort, Rule::kLastByte},
    {5, Field::kConnection, Rule::kWhole},
    {7, Field::kUser, Rule::kWhole},
    {8, Field::kUser, Rule::kJoin, " "},
    {10, Field::kAnsi, Rule::kAboveZero},
    {12, Field::kMinutes, Rule::kWhole},
}};
constexpr std::array<LineRule, 6> kDoorSysRules{{
    {1, Field::kPort, Rule::kFourthByte},
    {2, Field::kConnection, Rule::kAppend, " BAUD"},
    {4, Field::kNode, Rule::kWhole},
    {10, Field::kUser, Rule::kWhole},
    {19, Field::kMinutes, Rule::kWhole},
    {20, Field::kAnsi, Rule::kFlag, "GR"},
}};
constexpr std::array<LineRule, 6> kInfoBbsRules{{
    {1, Field::kUser, Rule::kWhole},
    {2, Field::kConnection, Rule::kWhole},
    {3, Field::kPort, Rule::kWhole},
    {5, Field::kPort, Rule::kLocalWhen, "TRUE"},
    {7, Field::kMinutes, Rule::kWhole},
    {8, Field::kAnsi, Rule::kFlag, "TRUE"},
}};
constexpr std::array<LineRule, 6> kCallinfRules{{
    {1, Field::kUser, Rule::kWhole},
    {2, Field::kConnection, Rule::kBaudCode},
    {5, Field::kMinutes, Rule::kWhole},
    {6, Field::kAnsi, Rule::kFlag, "COLOR"},
    {29, Field::kPort, Rule::kLastByte},
    {28, Field::kPort, Rule::kLocalWhen, "LOCAL"},  // after line 29, so it can override it
}};
constexpr std::array<LineRule, 5> kSfRules{{
    {2, Field::kUser, Rule::kWhole},
    {5, Field::kConnection, Rule::kAppend, " BAUD"},
    {6, Field::kPort, Rule::kWhole},
    {7, Field::kMinutes, Rule::kWhole},
    {10, Field::kAnsi, Rule::kFlag, "TRUE"},
}};
constexpr std::array<LineRule, 6> kChainTxtRules{{
    {3, Field::kUser, Rule::kWhole},
    {14, Field::kAnsi, Rule::kWhole},
    {16, Field::kMinutes, Rule::kSecondsToMins},
    {20, Field::kConnection, Rule::kWhole},
    {30, Field::kConnection, Rule::kJoin, ",", " Baud"},
    {21, Field::kPort, Rule::kWhole},
}};
// DOOR32.SYS names the caller by the handle used on the BBS (line 7), the
// name other callers know; the real name (line 6) stands in when it is empty.
constexpr std::array<LineRule, 8> kDoor32Rules{{
    {1, Field::kNone, Rule::kCommType},
    {2, Field::kNone, Rule::kHandle},
    {3, Field::kConnection, Rule::kAppend, " BAUD"},
    {7, Field::kUser, Rule::kWhole},
    {6, Field::kUser, Rule::kIfEmpty},
    {9, Field::kMinutes, Rule::kWhole},
    {10, Field::kAnsi, Rule::kEmulation},
    {11, Field::kNode, Rule::kWhole},
}};

constexpr std::array kLineMaps{
    LineMap{kDorinfo, 12, kDorinfoRules}, LineMap{kDoorSys, 20, kDoorSysRules},
    LineMap{kInfoBbs, 9, kInfoBbsRules},  LineMap{kCallinf, 29, kCallinfRules},
    LineMap{kSf, 11, kSfRules},           LineMap{kChainTxt, 30, kChainTxtRules},
    LineMap{kDoor32, 11, kDoor32Rules},
};

constexpr std::array<std::string_view, 4> kBaudCodes{"300 BAUD", "1200 BAUD", "9600 BAUD",
                                                     "2400 BAUD"};

std::string* FieldOf(DoorSession& session, Field field) {
  switch (field) {
    case Field::kUser:
      return &session.userName;
    case Field::kConnection:
      return &session.connectionText;
    case Field::kPort:
      return &session.portText;
    case Field::kAnsi:
      return &session.ansiText;
    case Field::kMinutes:
      return &session.minutesText;
    case Field::kNode:
      return &session.nodeText;
    case Field::kNone:
      break;
  }
  return nullptr;
}

// Seconds as whole minutes, the remainder dropped, with a leading blank for
// a value that is not negative (the way the number is printed).
std::string MinutesOfSeconds(const std::string& line) {
  long minutes = RoundHalfEven(ParseTypedNumber(line)) / 60;
  return (minutes >= 0 ? " " : "") + NumText(minutes);
}

std::string BaudOfCode(const std::string& line) {
  for (size_t i = 0; i < kBaudCodes.size(); ++i)
    if (line == NumText(static_cast<long>(i + 1))) return std::string(kBaudCodes[i]);
  return line;
}

void Apply(const LineRule& rule, const std::string& line, DropFile& drop) {
  std::string scratch;
  std::string& field = rule.field == Field::kNone ? scratch : *FieldOf(drop.session, rule.field);
  switch (rule.rule) {
    case Rule::kWhole:
      field = line;
      break;
    case Rule::kLastByte:
      field = line.empty() ? "" : line.substr(line.size() - 1);
      break;
    case Rule::kFourthByte:
      field = line.size() < 4 ? "" : line.substr(3, 1);
      break;
    case Rule::kAppend:
      field = line + std::string(rule.arg);
      break;
    case Rule::kJoin:
      field += std::string(rule.arg) + line + std::string(rule.arg2);
      break;
    case Rule::kFlag:
      field = line == rule.arg ? "1" : "";
      break;
    case Rule::kAboveZero:
      field = line > "0" ? "1" : line;
      break;
    case Rule::kLocalWhen:
      if (line == rule.arg) field = "0";
      break;
    case Rule::kBaudCode:
      field = BaudOfCode(line);
      break;
    case Rule::kSecondsToMins:
      field = MinutesOfSeconds(line);
      break;
    case Rule::kEmulation: {
      int32_t emulation = ParseNumber(line);
      field = emulation >= 1 && emulation <= 4 ? "1" : "0";
      break;
    }
    case Rule::kCommType:
      drop.door32->commType = ParseNumber(line);
      break;
    case Rule::kHandle:
      drop.door32->handle = line.empty() ? -1 : ParseNumber(line);
      break;
    case Rule::kIfEmpty:
      if (field.empty()) field = line;
      break;
  }
}

}  // namespace

DropFamily DropFamilyOfPath(std::string_view upperPath) {
  return LastMatch(kPathTests, upperPath);
}

DropFamily DropFamilyOfFileName(std::string_view path) {
  std::string name = UpperCase(std::filesystem::path(path).filename().string());
  return LastMatch(kFileNameTests, name);
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
  }
  return lines;
}

DropFile ReadDropLines(DropFamily family, const std::vector<std::string>& lines) {
  DropFile drop{.family = family, .session = {"", "", "", "", "", "1"}, .door32 = {}, .bbsdev = {}};
  if (family == kBbsdev) drop.bbsdev = ReadBbsdevLines(lines, drop.session);
  for (const LineMap& map : kLineMaps) {
    if (map.family != family) continue;
    if (family == kDoor32) drop.door32 = Door32Line{};
    for (const LineRule& rule : map.rules) {
      bool present = rule.line <= static_cast<int>(lines.size()) && rule.line <= map.lines;
      Apply(rule, present ? lines[rule.line - 1] : std::string(), drop);
    }
  }
  return drop;
}

std::vector<std::filesystem::path> DropFileCandidates(const std::filesystem::path& path) {
  // BBSes on a case-sensitive file system write the name in either case
  // while door settings often give it in capitals, or the other way round.
  std::string name = path.filename().string();
  std::string lower = LowerCase(name);
  std::vector<std::filesystem::path> candidates{path};
  for (const auto& other : {path.parent_path() / UpperCase(name), path.parent_path() / lower,
                            std::filesystem::path(UpperCase(path.string()))})
    if (std::find(candidates.begin(), candidates.end(), other) == candidates.end())
      candidates.push_back(other);
  return candidates;
}

std::optional<std::filesystem::path> FindDropFile(const std::filesystem::path& path) {
  for (const auto& candidate : DropFileCandidates(path)) {
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error) && access(candidate.c_str(), R_OK) == 0)
      return candidate;
  }
  return std::nullopt;
}

std::optional<DropFile> ReadDropFile(const std::filesystem::path& path, DropFamily family) {
  BoundedRead read;
  std::filesystem::path found;
  for (const auto& candidate : DropFileCandidates(path)) {
    std::error_code error;
    if (std::filesystem::is_directory(candidate, error)) continue;  // the node's folder, say
    read = ReadBoundedFile(candidate, kLargestDropFile);
    found = candidate;
    if (read.outcome == BoundedRead::kRefused)
      throw DropFileRefused(candidate.string() + ": " + read.reason);
    if (read.outcome == BoundedRead::kRead) break;
  }
  if (read.outcome != BoundedRead::kRead) return std::nullopt;
  DropFile drop;
  try {
    drop = ReadDropLines(family, SplitLines(read.bytes));
  } catch (const BbsdevLineBroken& broken) {
    throw DropFileRefused(found.string() + ": " + broken.what());
  }
  // DORINFOn.DEF carries its node number in its name.
  std::string name = UpperCase(path.filename().string());
  if (family == kDorinfo && name.size() > 7 && name.starts_with("DORINFO") && name[7] >= '1' &&
      name[7] <= '9')
    drop.session.nodeText = name.substr(7, 1);
  return drop;
}

std::string_view DropFamilyName(DropFamily family) {
  // In the order of the families.
  constexpr std::array<std::string_view, 9> kNames{"none",      "DORINFO",    "DOOR.SYS",
                                                   "INFO.BBS",  "CALLINFO",   "SF",
                                                   "CHAIN.TXT", "DOOR32.SYS", "BBSDEV.DRP"};
  static_assert(kNames.size() == static_cast<size_t>(kBbsdev) + 1);
  auto index = static_cast<size_t>(family);
  return index < kNames.size() ? kNames[index] : "none";
}
