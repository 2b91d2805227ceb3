#include "term/cursor_report.h"

#include <charconv>
#include <string_view>

namespace {

constexpr char kEsc = 27;
// The answer's form; '#' is a number of one to kMostDigits digits.
constexpr std::string_view kReportForm = "\x1b[#;#R";
constexpr size_t kMostDigits = 4;

enum class Match { kNo, kSoFar, kWhole };

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// How far `text` follows the answer's form.
Match MatchReport(std::string_view text) {
  size_t at = 0;
  for (char want : kReportForm) {
    if (at == text.size()) return Match::kSoFar;
    if (want != '#') {
      if (text[at++] != want) return Match::kNo;
      continue;
    }
    size_t digits = 0;
    while (at < text.size() && IsDigit(text[at]) && digits <= kMostDigits) {
      ++at;
      ++digits;
    }
    if (digits > kMostDigits) return Match::kNo;
    if (at == text.size()) return Match::kSoFar;
    if (digits == 0) return Match::kNo;
  }
  return Match::kWhole;
}

int ColumnOf(std::string_view report) {
  size_t from = report.find(';') + 1;
  int column = 0;
  std::from_chars(report.data() + from, report.data() + report.size() - 1, column);
  return column;
}

}  // namespace

void CursorReportReader::Take(unsigned char byte) {
  ++taken_;
  partial_ += static_cast<char>(byte);
  switch (MatchReport(partial_)) {
    case Match::kSoFar:
      return;
    case Match::kWhole:
      column_ = ColumnOf(partial_);
      partial_.clear();
      return;
    case Match::kNo:
      // Only an ESC begins an answer, and the one ESC of a failed start is
      // its first byte: the last byte alone may begin the answer anew.
      typed_.append(partial_, 0, partial_.size() - 1);
      if (byte != kEsc) typed_ += static_cast<char>(byte);
      partial_ = byte == kEsc ? std::string(1, kEsc) : std::string();
      return;
  }
}
