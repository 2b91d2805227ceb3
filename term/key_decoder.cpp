#include "term/key_decoder.h"

#include <array>
#include <utility>

#include "base/text.h"

namespace {
constexpr char kEsc = 27;

// Escape sequences (without the ESC) and the PC scan codes they stand for.
constexpr std::pair<std::string_view, int> kSequences[] = {
    {"[A", scan::kUp},       {"[B", scan::kDown},      {"[C", scan::kRight},
    {"[D", scan::kLeft},     {"[H", scan::kHome},      {"[F", scan::kEnd},
    {"OA", scan::kUp},       {"OB", scan::kDown},      {"OC", scan::kRight},
    {"OD", scan::kLeft},     {"OH", scan::kHome},      {"OF", scan::kEnd},
    {"[1~", scan::kHome},    {"[7~", scan::kHome},     {"[4~", scan::kEnd},
    {"[8~", scan::kEnd},     {"[2~", scan::kInsert},   {"[3~", scan::kDelete},
    {"[5~", scan::kPageUp},  {"[6~", scan::kPageDown}, {"[K", scan::kEnd},
    {"OP", scan::kF1},       {"OQ", scan::kF1 + 1},    {"OR", scan::kF1 + 2},
    {"OS", scan::kF1 + 3},   {"[11~", scan::kF1},      {"[12~", scan::kF1 + 1},
    {"[13~", scan::kF1 + 2}, {"[14~", scan::kF1 + 3},  {"[15~", scan::kF1 + 4},
    {"[17~", scan::kF1 + 5}, {"[18~", scan::kF1 + 6},  {"[19~", scan::kF1 + 7},
    {"[20~", scan::kF1 + 8}, {"[21~", scan::kF1 + 9},  {"[23~", scan::kF11},
    {"[24~", scan::kF12},    {"[[A", scan::kF1},       {"[[B", scan::kF1 + 1},
    {"[[C", scan::kF1 + 2},  {"[[D", scan::kF1 + 3},   {"[[E", scan::kF1 + 4},
};

// Scan codes of the keys in the PC keyboard's letter rows.
constexpr std::string_view kLetterRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
constexpr int kLetterRowStart[] = {16, 30, 44};

DecodedKey Plain(std::string text, size_t length) {
  return {std::move(text), false, length};
}
DecodedKey Scan(int code, size_t length, bool alt = false) {
  return {ScanKeyText(code), alt, length};
}

// "[1;3A" (a cursor key with a modifier) reads as "[A"; "[5;3~" as "[5~".
std::string WithoutModifier(std::string_view seq) {
  size_t semi = seq.find(';');
  if (semi == std::string_view::npos) return std::string(seq);
  std::string head(seq.substr(0, semi));
  if (head == "[1" && seq.back() != '~') head = "[";
  return head + seq.back();
}

DecodedKey Lookup(std::string_view seq) {
  std::string plain = WithoutModifier(seq);
  for (auto [text, code] : kSequences)
    if (text == plain) return Scan(code, seq.size() + 1);
  return Plain("", seq.size() + 1);
}

// No key's sequence is longer; a longer one is no key, whatever follows.
constexpr size_t kLongestSequence = 16;

// Length of a complete control sequence after "ESC [", or 0 while unfinished.
// A run of parameters past the longest sequence ends there, so that a
// sequence that never ends is never waited for (nor held) without end.
size_t CsiLength(std::string_view bytes) {
  size_t i = 2;
  if (bytes.size() > 2 && bytes[2] == '[') return bytes.size() > 3 ? 4 : 0;  // Linux console F1-F5
  while (i < bytes.size() && i < kLongestSequence && static_cast<unsigned char>(bytes[i]) >= 0x20 &&
         static_cast<unsigned char>(bytes[i]) <= 0x3f)
    ++i;
  if (i == kLongestSequence) return i;
  return i < bytes.size() ? i + 1 : 0;
}

DecodedKey EscapeThen(std::string_view bytes, EscapeKey escape) {
  if (escape == EscapeKey::kEscape) return Plain(std::string(1, kEsc), 1);
  return Scan(AltScanCode(static_cast<unsigned char>(bytes[1])), 2, true);
}
}  // namespace

int AltScanCode(unsigned char c) {
  c = static_cast<unsigned char>(LowerAscii(static_cast<char>(c)));
  for (size_t row = 0; row < std::size(kLetterRows); ++row) {
    size_t at = kLetterRows[row].find(static_cast<char>(c));
    if (at != std::string_view::npos) return kLetterRowStart[row] + static_cast<int>(at);
  }
  if (c >= '1' && c <= '9') return 120 + (c - '1');
  if (c == '0') return 129;
  if (c == '-') return 130;
  if (c == '=') return 131;
  return 0;
}

std::optional<DecodedKey> DecodeKey(std::string_view bytes, bool complete, EscapeKey escape) {
  if (bytes[0] == 127) return Plain("\b", 1);  // the terminal's Backspace key
  if (bytes[0] != kEsc) return Plain(std::string(1, bytes[0]), 1);
  if (bytes.size() == 1) {
    if (!complete) return std::nullopt;
    return Plain(std::string(1, kEsc), 1);
  }
  if (bytes[1] == '[') {
    if (size_t length = CsiLength(bytes)) return Lookup(bytes.substr(1, length - 1));
    if (!complete) return std::nullopt;
    return Plain(std::string(1, kEsc), 1);
  }
  if (bytes[1] == 'O') {
    if (bytes.size() > 2) return Lookup(bytes.substr(1, 2));
    if (!complete) return std::nullopt;
  }
  return EscapeThen(bytes, escape);
}
