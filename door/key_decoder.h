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

// The PC scan code of a key pressed with Alt (0 when it has none).
int AltScanCode(unsigned char c);
