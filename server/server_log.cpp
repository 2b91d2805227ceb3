#include "server/server_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>

namespace {

UniqueFd OpenLog(const std::filesystem::path& file) {
  return UniqueFd(open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0640));
}

std::string Stamp() {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// The length of the UTF-8 character at the front of `text` (a lead byte
// 0x80 or above), or 0 when it is not one: overlong forms, surrogates and
// anything past U+10FFFF are not, nor are the C1 controls U+0080-U+009F,
// which some terminals obey as they do the raw bytes.
size_t Utf8Length(std::string_view text) {
  auto at = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0; };
  unsigned char lead = at(0);
  size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
  // The second byte's range, which rules out the forms that are not UTF-8.
  unsigned char low = 0x80, high = 0xbf;
  if (lead < 0xc2 || lead > 0xf4) return 0;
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
      return {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
  }
}

}  // namespace

std::string LogEscaped(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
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

ServerLog::ServerLog(std::optional<std::filesystem::path> file) : file_(std::move(file)) {
  if (!file_) return;
  logFile_ = OpenLog(*file_);
  if (!logFile_) throw std::system_error(errno, std::generic_category(), file_->string());
}

void ServerLog::Line(std::string_view text) {
  std::string line = Stamp() + " " + LogEscaped(text) + "\n";
  // One write a line, which an appending writer never splits.
  (void)!write(Fd(), line.data(), line.size());
}

void ServerLog::Reopen() {
  if (!file_) return;
  UniqueFd fd = OpenLog(*file_);
  if (!fd) {
    Line("cannot reopen the log " + file_->string() + ": " + std::strerror(errno));
    return;
  }
  logFile_ = std::move(fd);
}
