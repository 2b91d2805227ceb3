#pragma once
// The log the sysop reads after the fact: every call, its end and every
// fatal error, in the system log (syslog(3), ident "sandreavers", where
// journald finds it) and in a file. Callers' names, drop-file texts and
// error messages are the outside world's bytes: every line is escaped as a
// whole, so no byte of theirs can end a line, start a forged one or reach
// the terminal of a sysop who reads the log, and it is cut to a bounded
// length. A log that cannot be written never ends a call.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/unique_fd.h"

// Printable ASCII and valid UTF-8 as they are; a backslash doubled; CR,
// LF and tab as \r, \n and \t; every other control byte (C0, DEL, C1 as
// a byte or as a UTF-8 character) and every byte of invalid UTF-8 as \xHH.
std::string LogEscaped(std::string_view text);

// How much of a text a log line keeps; the rest is cut and marked "...".
inline constexpr size_t kLongestLogText = 1000;

// `text` escaped and cut to kLongestLogText bytes, with no line end.
std::string LogText(std::string_view text);

// "2026-12-21 14:30:00 TEXT\n": a line as a log file holds it, in local time.
std::string StampedLogLine(std::string_view text);

// Opens a log file for appending, made when missing. The file is reached
// through trusted links only (base/trusted_link.h) and must be a regular
// file (a FIFO or a device is refused, without blocking). A file the nodes
// share is made in its directory's group, readable and writable by the
// group, as every node's user of a shared game directory writes it; any
// other is made 0640 less the umask. An empty result comes with `why`:
// "/bbs/sandreavers.log: Permission denied".
enum class LogSharing { kNodes, kOwner };
UniqueFd OpenLogFile(const std::filesystem::path& file, std::string& why,
                     LogSharing sharing = LogSharing::kNodes);

// One line into the system log as the door's ident; `error` marks a
// fatal error rather than a call's comings and goings.
using SystemLogLine = std::function<void(bool error, std::string_view line)>;
void WriteSystemLog(bool error, std::string_view line);

class SysopLog {
 public:
  // Where a log that cannot be written says so, once (never on the
  // caller's line).
  using Complaint = std::function<void(std::string_view)>;

  // `prefix` begins every line ("node 3: "); `file` is the log file, or
  // nothing for the system log alone.
  SysopLog(std::string prefix, std::optional<std::filesystem::path> file, Complaint complain,
           SystemLogLine system = WriteSystemLog);

  void Note(std::string_view text) { Line(false, text); }
  void Error(std::string_view text) { Line(true, text); }
  // Writes to `file` from now on when no file is open: for a message that
  // has no other place to go.
  void UseFile(const std::filesystem::path& file);

 private:
  void Line(bool error, std::string_view text);
  void Open(const std::filesystem::path& file);
  void Complain(const std::string& why);

  std::string prefix_;
  Complaint complain_;
  SystemLogLine system_;
  UniqueFd file_;
  bool complained_ = false;
};
