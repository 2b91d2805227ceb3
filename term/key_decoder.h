#pragma once
// Turns the bytes a terminal sends into key texts: one byte for a
// character, byte 0 and the PC scan code for cursor and function keys.
#include <optional>
#include <string>
#include <string_view>

struct DecodedKey {
  std::string text;   // empty for a sequence this door has no key for
  bool alt = false;   // an Alt combination (ESC then the key)
  size_t length = 0;  // bytes it took
};

// How a terminal's ESC followed by a key reads: on the sysop's keyboard it
// is that key with Alt held; from a caller it is Escape and then the key.
enum class EscapeKey { kAlt, kEscape };

// Decodes the key at the front of `bytes` (not empty). While `bytes` may be
// the unfinished start of a sequence and `complete` is false, returns
// nothing: wait briefly for more, then call again with `complete` true.
std::optional<DecodedKey> DecodeKey(std::string_view bytes, bool complete, EscapeKey escape);

// PC scan codes of the keys a terminal sends as sequences; F1 to F10 are
// kF1 to kF1 + 9.
namespace scan {
inline constexpr int kHome = 71, kUp = 72, kPageUp = 73, kLeft = 75, kRight = 77, kEnd = 79,
                     kDown = 80, kPageDown = 81, kInsert = 82, kDelete = 83;
inline constexpr int kF1 = 59, kF11 = 133, kF12 = 134;
// The sysop's Alt keys.
inline constexpr int kAltR = 19, kAltH = 35, kAltJ = 36, kAltX = 45, kAltC = 46, kAltMinus = 130,
                     kAltEquals = 131;
}  // namespace scan

// The key text of a key known by its scan code: byte 0, then the code.
inline std::string ScanKeyText(int code) {
  return std::string{'\0', static_cast<char>(code)};
}

// The PC scan code of a key pressed with Alt (0 when it has none).
int AltScanCode(unsigned char c);
