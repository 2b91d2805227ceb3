#include "app/check_report.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "link/raw_terminal.h"

namespace {

constexpr std::string_view kPausePrompt = "Press a key to go back to the BBS.";

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// A caller's terminal may be raw: every line ends in CR LF.
std::string WithCrLf(std::string_view text) {
  std::string shown;
  shown.reserve(text.size() + text.size() / 40);
  for (char c : text) {
    if (c == '\n') shown += '\r';
    shown += c;
  }
  return shown;
}

// One key on stdin, or the pause's end, or stdin's end.
void WaitForKey() {
  std::optional<termios> saved = MakeRawInput(STDIN_FILENO);
  const auto deadline = std::chrono::steady_clock::now() + kReportPause;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd in{STDIN_FILENO, POLLIN, 0};
    int ready = poll(&in, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char key;
    ssize_t n = read(STDIN_FILENO, &key, 1);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    break;  // a key, or the line's end
  }
  RestoreTerminal(STDIN_FILENO, saved);
}

// Every line of the report in the log, the empty ones left out.
void LogReport(const std::string& text, SysopLog& log) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) log.Note("--check: " + text.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

int ShowCheckReport(const CheckReport& report, SysopLog& log) {
  LogReport(report.text, log);
  // Run by hand with its output in a file or a pipe, nobody is waiting.
  if (!report.onCallersLine || !isatty(STDOUT_FILENO)) {
    WriteAll(STDOUT_FILENO, report.text);
  } else {
    WriteAll(STDOUT_FILENO, WithCrLf(report.text) + "\r\n" + std::string(kPausePrompt));
    WaitForKey();
    WriteAll(STDOUT_FILENO, "\r\n");
  }
  return report.problems == 0 ? 0 : 1;
}
