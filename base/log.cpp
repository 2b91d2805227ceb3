/*
 * Writes events as single escaped lines to the system log and to a file opened for appending. Note
 * and Error both pass through SysopLog::Line, which adds the prefix and hands the text to the
 * system log first and the file second, so a missing file does not cost the system log its line.
 * LogText cuts and escapes for both. OpenLogFile finds or makes the file, and a failure to open or
 * write reaches the complaint callback at most once per SysopLog.
 */
#include "base/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "base/trusted_link.h"

namespace fs = std::filesystem;

namespace {

// The length of the UTF-8 character at the front of `text` (a lead byte
// 0x80 or above), or 0 when it is not one: overlong forms, surrogates and
// anything past U+10FFFF are not, nor are the C1 controls U+0080-U+009F,
// which some terminals obey as they do the raw bytes.
size_t Utf8Length(std::string_view text) {
  // Past the end this gives 0, which no continuation range accepts, so a character cut short
  // counts as invalid.
  auto at = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0; };
  unsigned char lead = at(0);
  size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
  // The second byte's range, which rules out the forms that are not UTF-8.
  unsigned char low = 0x80, high = 0xbf;
  // 0x80 to 0xbf only continue a character, 0xc0 and 0xc1 could only begin overlong forms, and
  // leads above 0xf4 lie past U+10FFFF.
  if (lead < 0xc2 || lead > 0xf4) return 0;
  // Each case narrows the second byte for one lead: c2 9b is a C1 control and fails while c2 a0
  // passes, and ed a0 would begin a surrogate.
  if (lead == 0xc2) low = 0xa0;
  if (lead == 0xe0) low = 0xa0;
  if (lead == 0xed) high = 0x9f;
  if (lead == 0xf0) low = 0x90;
  if (lead == 0xf4) high = 0x8f;
  if (at(1) < low || at(1) > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (at(i) < 0x80 || at(i) > 0xbf) return 0;
  return length;
}

std::string Escape(unsigned char c) {
  switch (c) {
    case '\\':
      return "\\\\";
    case '\r':
      return "\\r";
    case '\n':
      return "\\n";
    case '\t':
      return "\\t";
    default:
      static constexpr char kHex[] = "0123456789abcdef";
      // One hex digit per half byte: 0x1b gives 1 and 11, so "\x1b".
      return {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
  }
}

std::string Stamp() {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// O_APPEND puts each write at the current end, which lets several nodes share the file. O_NONBLOCK
// makes opening a FIFO without a reader fail with ENXIO instead of waiting.
constexpr int kLogFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

std::string Failed(const fs::path& file) {
  return file.string() + ": " + std::strerror(errno);
}

// A log the door makes goes to its directory's group, whatever the umask
// or the directory's set-group-id bit says.
void ShareWithGroup(int fd, const fs::path& file) {
  // An owner of -1 leaves the owner alone. Both changes may fail without harm to the open
  // descriptor, so their results are dropped.
  struct stat dir {};
  fs::path parent = file.parent_path();
  if (stat(parent.empty() ? "." : parent.c_str(), &dir) == 0)
    (void)!fchown(fd, static_cast<uid_t>(-1), dir.st_gid);
  (void)!fchmod(fd, 0660);
}

}  // namespace

std::string LogEscaped(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    // A length of 0, for ASCII or an invalid byte, falls through to the single-byte path, and
    // decoding starts afresh at the next byte.
    if (size_t length = c >= 0x80 ? Utf8Length(text.substr(i)) : 0) {
      escaped.append(text.substr(i, length));
      i += length;
      continue;
    }
    ++i;
    if (c >= ' ' && c < 0x7f && c != '\\')
      escaped += static_cast<char>(c);
    else
      escaped += Escape(c);
  }
  return escaped;
}

std::string LogText(std::string_view text) {
  if (text.size() <= kLongestLogText) return LogEscaped(text);
  // The cut counts raw bytes, before escaping: 1000 control bytes become 4000 characters plus the
  // dots. A UTF-8 character split by the cut comes out as \xHH.
  return LogEscaped(text.substr(0, kLongestLogText)) + "...";
}

std::string StampedLogLine(std::string_view text) {
  return Stamp() + " " + LogText(text) + "\n";
}

UniqueFd OpenLogFile(const fs::path& file, std::string& why, LogSharing sharing) {
  FollowedPath followed = FollowTrustedLinks(file);
  if (!followed.refusal.empty()) {
    why = followed.refusal;
    return {};
  }
  const char* path = followed.path.c_str();
  // Creating with O_EXCL tells a new file from an old one, so group and mode are changed only on a
  // file made here. EEXIST leads on to a plain open of the existing file.
  for (;;) {
    const mode_t mode = sharing == LogSharing::kNodes ? 0660 : 0640;
    if (UniqueFd made{open(path, kLogFlags | O_CREAT | O_EXCL, mode)}) {
      if (sharing == LogSharing::kNodes) ShareWithGroup(made.Get(), followed.path);
      return made;
    }
    if (errno != EEXIST) break;
    UniqueFd found{open(path, kLogFlags)};
    if (!found && errno == ENOENT) continue;  // removed in between: make it anew
    if (!found) break;
    struct stat status {};
    if (fstat(found.Get(), &status) != 0) break;
    if (!S_ISREG(status.st_mode)) {
      why = file.string() + ": not a file";
      return {};
    }
    return found;
  }
  // ENXIO is the FIFO without a reader, worded like the other things that are not files.
  why = errno == ENXIO ? file.string() + ": not a file" : Failed(file);
  return {};
}

void WriteSystemLog(bool error, std::string_view line) {
  // The static's initialiser runs openlog once, before the first line is sent.
  static const bool opened = [] {
    openlog("sandreavers", LOG_PID | LOG_NDELAY, LOG_USER);
    return true;
  }();
  (void)opened;
  // A string_view need not end in a null, hence the explicit length; passing the line as an
  // argument keeps its percent signs from being read as a format.
  syslog(error ? LOG_ERR : LOG_INFO, "%.*s", static_cast<int>(line.size()), line.data());
}

SysopLog::SysopLog(std::string prefix, std::optional<fs::path> file, Complaint complain,
                   SystemLogLine system)
    : prefix_(std::move(prefix)), complain_(std::move(complain)), system_(std::move(system)) {
  // Opened in the body, once complain_ is set, because Open may need it.
  if (file) Open(*file);
}

void SysopLog::UseFile(const fs::path& file) {
  if (!file_) Open(file);
}

void SysopLog::Open(const fs::path& file) {
  std::string why;
  file_ = OpenLogFile(file, why);
  if (!file_) Complain("cannot write the log " + why);
}

void SysopLog::Complain(const std::string& why) {
  if (complained_ || !complain_) return;
  // Set before the call, so a callback that logs again cannot come back round to itself.
  complained_ = true;
  complain_(why);
}

void SysopLog::Line(bool error, std::string_view text) {
  std::string line = prefix_ + std::string(text);
  // `line` stays raw because each path escapes it once; escaping it here as well would double its
  // backslashes again in the file.
  if (system_) system_(error, LogText(line));
  if (!file_) return;
  std::string stamped = StampedLogLine(line);
  // One write a line, which an appending writer never splits.
  ssize_t written = write(file_.Get(), stamped.data(), stamped.size());
  // A short write counts as a failure too, but errno means something only when write returned -1.
  // The file stays open, so later lines are still tried.
  if (written != static_cast<ssize_t>(stamped.size()))
    Complain("cannot write the log: " +
             std::string(written < 0 ? std::strerror(errno) : "disk full"));
}
