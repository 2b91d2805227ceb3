/*
 * Picks where a call's log goes and words its first and last lines. CallLog builds the SysopLog,
 * with the file from LogFileOf; LogFatalError writes through such a log, while CallStartText and
 * CallEndText only return text.
 */
#include "app/call_log.h"

#include <cstdio>

#include "base/text.h"

namespace fs = std::filesystem;

namespace {

std::string LinkText(const LinkChoice& link) {
  switch (link.kind) {
    case LinkKind::kLocal:
      return "the local terminal";
    case LinkKind::kStdio:
      return "standard input and output";
    case LinkKind::kSocket:
      return "the socket, descriptor " + NumText(link.fd);
    case LinkKind::kSerial:
      return link.device.empty() ? "the serial handle " + NumText(link.fd)
                                 : "the serial line " + link.device;
    case LinkKind::kConnect:
      return "a connection to " + link.address.host + ":" + NumText(link.address.port);
  }
  return "an unknown link";
}

// A message of several lines, as one line of the log.
std::string OneLine(std::string text) {
  // The search resumes at the replacement, which holds no newline, so it ends: "a\nb" becomes "a;
  // b".
  for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos;) text.replace(at, 1, "; ");
  return text;
}

}  // namespace

std::optional<fs::path> LogFileOf(const DoorOptions& line, const fs::path& dataDir) {
  // noLog wins even when a log file is named.
  if (line.noLog) return std::nullopt;
  return line.logFile ? *line.logFile : dataDir / kLogFileName;
}

SysopLog CallLog(const DoorOptions& line, const fs::path& dataDir, int node, bool stderrIsCallers) {
  SysopLog::Complaint complain;
  // Left empty when stderr is the caller's, so no complaint lands on their screen.
  if (!stderrIsCallers)
    complain = [](std::string_view why) {
      std::fprintf(stderr, "sandreavers: %.*s (the system log still has every line)\n",
                   static_cast<int>(why.size()), why.data());
    };
  return SysopLog("node " + NumText(node) + ": ", LogFileOf(line, dataDir), std::move(complain));
}

void LogFatalError(SysopLog& log, const std::string& text, bool stderrIsCallers,
                   const fs::path& dataDir) {
  // The file must be set before Error, or the message would miss it.
  if (stderrIsCallers) log.UseFile(dataDir / kLogFileName);
  log.Error(text);
}

std::string CallStartText(const std::string& caller, const LinkChoice& link) {
  return "call from " + caller + " on " + LinkText(link);
}

std::string CallEndText(const std::string& caller, int status, const std::string& message) {
  std::string text = "call of " + caller + " ended";
  // Status 0 goes unmentioned.
  if (status != 0) text += " with status " + NumText(status);
  if (!message.empty()) text += ": " + OneLine(message);
  return text;
}
