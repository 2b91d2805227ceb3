/*
 * Turns the lines of a BBSDEV.DRP file into a session and a call record, or throws an error naming
 * the first unusable line. A table pairs each line's description with a reader; the main loop
 * checks that the line exists and is UTF-8, then runs its reader. Readers store results through a
 * shared Reading and return an empty string or the reason for refusal. They must run in file
 * order, because the communications parameter is judged by the type read just before it. Separate
 * helpers parse the logoff time and turn it into minutes.
 */
#include "door/bbsdev_drop.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <span>

#include "base/text.h"
#include "term/cp437.h"

namespace {

using namespace std::chrono;

// The text is a view into the caller's lines, so a reader that keeps it has to make a copy.
struct Reading {
  DoorSession& session;
  BbsdevCall& call;
  std::string_view text;  // the line, checked as UTF-8
};

// What reading one line found wrong with it; empty when it is good.
using LineReader = std::string (*)(Reading& reading);

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// A whole number within 0..limit, digits only.
std::optional<int> Count(std::string_view text, int limit) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Comparing the end pointer rejects trailing text such as "80x", and the sign test rejects "-5".
  // The empty test comes first so that text[0] is read only when there is a character.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0 ||
      value > limit || text[0] == '+')
    return std::nullopt;
  return value;
}

std::optional<bool> YesNo(std::string_view text) {
  if (text == "Y" || text == "y") return true;
  if (text == "N" || text == "n") return false;
  return std::nullopt;
}

std::string ReadVersion(Reading& r) {
  // A minor version adds lines at the end or values a reader may ignore.
  if (r.text == "1" || r.text.starts_with("1.")) return "";
  return Quoted(r.text) + " is not a version the door reads (1.x)";
}

std::string ReadComm(Reading& r) {
  using enum BbsdevCall::Comm;
  constexpr std::array<std::pair<std::string_view, BbsdevCall::Comm>, 3> kComms{
      {{"local", kLocal}, {"stdio", kStdio}, {"socket", kSocket}}};
  std::string lower = LowerCase(r.text);
  for (const auto& [name, comm] : kComms)
    if (lower == name) {
      r.call.comm = comm;
      r.session.portText = comm == kLocal ? "0" : "1";
      return "";
    }
  return Quoted(r.text) + " is not a line the door can use (local, stdio or socket)";
}

// For local and stdio calls the line may hold anything and socketFd stays -1. For a socket, 0 is a
// valid descriptor.
std::string ReadCommParameter(Reading& r) {
  if (r.call.comm != BbsdevCall::Comm::kSocket) return "";  // nothing to say
  std::optional<int> fd = Count(r.text, 1 << 20);
  if (!fd) return Quoted(r.text) + " is not the socket's descriptor";
  r.call.socketFd = *fd;
  return "";
}

std::string ReadUserName(Reading& r) {
  if (r.text.find_first_not_of(' ') == std::string_view::npos) return "no user name";
  // The main loop has already converted this same text successfully, so the fallback is not
  // expected to apply.
  r.session.userName = Utf8ToCp437(r.text).value_or("");
  return "";
}

// Kept as the UTF-8 bytes of the file, unlike the user name, which is converted to CP437.
std::string ReadUserKey(Reading& r) {
  r.call.userKey = std::string(r.text);
  return "";
}

constexpr int kLargestScreen = 9999;

// Count accepts 0, so it is refused separately here; the usable range is 1 to 9999.
std::string ReadColumns(Reading& r) {
  std::optional<int> columns = Count(r.text, kLargestScreen);
  if (!columns || *columns == 0) return Quoted(r.text) + " is not a number of columns";
  r.call.columns = *columns;
  return "";
}

std::string ReadRows(Reading& r) {
  std::optional<int> rows = Count(r.text, kLargestScreen);
  if (!rows || *rows == 0) return Quoted(r.text) + " is not a number of rows";
  r.call.rows = *rows;
  return "";
}

std::string ReadAnsi(Reading& r) {
  std::optional<bool> ansi = YesNo(r.text);
  if (!ansi) return Quoted(r.text) + " is neither Y nor N";
  r.session.ansiText = *ansi ? "1" : "0";
  return "";
}

// Holds the line to Y or N but stores nothing.
std::string CheckYesNo(Reading& r) {
  return YesNo(r.text) ? "" : Quoted(r.text) + " is neither Y nor N";
}

// The content is free, yet the line must still be present and valid UTF-8, since the main loop
// checks that before calling any reader.
std::string Ignored(Reading&) {
  return "";
}

// An empty line leaves logoff unset, which means no limit. A failed parse also gives no value, so
// the empty case has to return first.
std::string ReadLogoff(Reading& r) {
  if (r.text.empty()) return "";
  r.call.logoff = ParseUtcTime(r.text);
  return r.call.logoff ? "" : Quoted(r.text) + " is not a time in UTC such as 2026-08-29T20:00:00Z";
}

std::string ReadCharset(Reading& r) {
  // IANA's names and aliases of the two character sets the door speaks.
  constexpr std::array<std::string_view, 5> kCp437{"IBM437", "CP437", "437", "CSPC8CODEPAGE437",
                                                   "IBM-437"};
  constexpr std::array<std::string_view, 3> kUtf8{"UTF-8", "UTF8", "CSUTF8"};
  std::string upper = UpperCase(r.text);
  auto in = [&upper](std::span<const std::string_view> names) {
    return std::find(names.begin(), names.end(), upper) != names.end();
  };
  if (in(kCp437) || in(kUtf8)) {
    r.call.utf8 = in(kUtf8);
    return "";
  }
  return Quoted(r.text) + " is not a character set the door speaks (IBM437 or UTF-8)";
}

// BCP 47 in its plain form: subtags of 1 to 8 letters and digits joined by
// '-', the first of letters only; empty when the BBS does not know.
std::string ReadLanguage(Reading& r) {
  bool good = true;
  size_t start = 0;
  // Runs one step past the end so that the end closes the last subtag just as a '-' does. In
  // "en-US" the hyphen at 2 closes a subtag of length 2, and the end at 5 closes another from
  // start 3. "en--US" fails on a length of 0.
  for (size_t i = 0; i <= r.text.size() && good; ++i) {
    if (i < r.text.size() && r.text[i] != '-') {
      char c = r.text[i];
      bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      // A start above 0 means the first subtag is over, and only then are digits allowed.
      good = letter || (start > 0 && c >= '0' && c <= '9');
      continue;
    }
    good = i - start >= 1 && i - start <= 8;
    start = i + 1;
  }
  // The loop marks an empty text as bad because its length is 0, so the empty case is let through
  // here.
  if (!r.text.empty() && !good) return Quoted(r.text) + " is not a language tag such as en-US";
  r.call.language = std::string(r.text);
  return "";
}

std::string ReadSoftware(Reading& r) {
  r.call.software = Utf8ToCp437(r.text).value_or("");
  return "";
}

constexpr int kLargestNode = 1 << 20;

std::string ReadNode(Reading& r) {
  std::optional<int> node = Count(r.text, kLargestNode);
  if (!node || *node == 0) return Quoted(r.text) + " is not a node number";
  // The text is kept as written, leading zeros included; the number serves only as a check.
  r.session.nodeText = std::string(r.text);
  return "";
}

struct LineRead {
  std::string_view what;
  LineReader read;
};

// The 19 lines, in order.
constexpr std::array<LineRead, kBbsdevLines> kLines{{
    {"format version", ReadVersion},
    {"communications type", ReadComm},
    {"communications parameter", ReadCommParameter},
    {"user name", ReadUserName},
    {"user key", ReadUserKey},
    {"screen width", ReadColumns},
    {"screen height", ReadRows},
    {"ANSI", ReadAnsi},
    {"RIP graphics", CheckYesNo},
    {"CTerm version", Ignored},
    {"time of logoff", ReadLogoff},
    {"character set", ReadCharset},
    {"language", ReadLanguage},
    {"BBS software", ReadSoftware},
    {"board name", Ignored},
    {"sysop name", Ignored},
    {"access level", Ignored},
    {"node number", ReadNode},
    {"operator display", CheckYesNo},
}};

[[noreturn]] void Broken(size_t index, std::string_view why) {
  throw BbsdevLineBroken("line " + NumText(static_cast<long>(index + 1)) + " (" +
                         std::string(kLines[index].what) + "): " + std::string(why));
}

}  // namespace

BbsdevCall ReadBbsdevLines(const std::vector<std::string>& lines, DoorSession& session) {
  BbsdevCall call;
  // Wipes whatever the caller's session held. If a later line throws, the session is left partly
  // filled.
  session = DoorSession{};
  for (size_t i = 0; i < kLines.size(); ++i) {
    // Tested line by line, so a bad earlier line is reported before a missing later one. Lines
    // past the 19th are never looked at, which lets a minor version append some.
    if (i >= lines.size())
      Broken(i, "missing (the file has " + NumText(static_cast<long>(lines.size())) + " lines of " +
                    NumText(kBbsdevLines) + ")");
    std::string_view text = lines[i];
    if (i == 0 && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte-order mark
    // The converted text is thrown away here; readers that need CP437 convert again.
    if (!Utf8ToCp437(text)) Broken(i, "not UTF-8 text");
    Reading reading{session, call, text};
    if (std::string why = kLines[i].read(reading); !why.empty()) Broken(i, why);
  }
  return call;
}

std::string MinutesUntilLogoff(const std::optional<sys_seconds>& logoff,
                               system_clock::time_point now) {
  constexpr long kMostMinutes = 32767;  // the most the door's clock keeps
  if (!logoff) return NumText(kMostMinutes);
  // In seconds: a logoff centuries away is past what nanoseconds can hold.
  long minutes = duration_cast<std::chrono::minutes>(*logoff - floor<seconds>(now)).count();
  // A logoff already past counts negative and becomes 0. Part minutes are dropped, so 119 seconds
  // give 1, and anything above 32767 reads the same as no limit.
  return NumText(std::clamp(minutes, 0L, kMostMinutes));
}

std::optional<sys_seconds> ParseUtcTime(std::string_view text) {
  // YYYY-MM-DDTHH:MM[:SS[.fraction]]Z
  auto digits = [&text](size_t at, size_t count) -> std::optional<int> {
    // Lets a short text fail as a missing field instead of being read past its end.
    if (at + count > text.size()) return std::nullopt;
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  auto at = [&text](size_t i, char c) { return i < text.size() && text[i] == c; };
  auto year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
  auto hour = digits(11, 2), minute = digits(14, 2);
  if (!year || !month || !day || !hour || !minute || !at(4, '-') || !at(7, '-') ||
      !(at(10, 'T') || at(10, 't')) || !at(13, ':'))
    return std::nullopt;
  // The offset just after HH:MM. With ":30" it moves on to 19, and a fraction's digits are then
  // skipped to reach the zone.
  size_t rest = 16;
  std::optional<int> second = 0;
  if (at(rest, ':')) {
    second = digits(rest + 1, 2);
    rest += 3;
    if (at(rest, '.'))
      for (++rest; rest < text.size() && std::isdigit(static_cast<unsigned char>(text[rest]));)
        ++rest;
  }
  // A text cut off after the colon can leave rest beyond the end, where substr would throw; the
  // minimum prevents that.
  std::string_view zone = text.substr(std::min(rest, text.size()));
  bool utc = zone == "Z" || zone == "z" || zone == "+00:00";
  year_month_day date{std::chrono::year(*year), std::chrono::month(*month), std::chrono::day(*day)};
  // The date type can hold an impossible day such as 30 February, so ok() has to reject it. Second
  // 60 is let in for leap seconds and rolls over: 23:59:60 becomes midnight of the next day.
  if (!second || !utc || !date.ok() || *hour > 23 || *minute > 59 || *second > 60)
    return std::nullopt;
  return sys_days(date) + hours(*hour) + minutes(*minute) + seconds(*second);
}
