/*
 * Turns CP437 output into UTF-8 byte by byte; ESC is kept as it is and the rest of a sequence is
 * plain ASCII, so escape sequences arrive intact.
 */
#include "term/caller_utf8.h"

#include "term/colours.h"
#include "term/cp437.h"

namespace {

bool PassesUnchanged(unsigned char byte) {
  return byte == 7 || byte == 8 || byte == '\n' || byte == '\r' || byte == 27;
}

}  // namespace

std::string Cp437ForUtf8Caller(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char byte : text) {
    if (byte == 12)
      out += kAnsiClearScreen;
    else if (PassesUnchanged(byte))
      out += static_cast<char>(byte);
    else
      out += Cp437Glyph(byte);
  }
  return out;
}
