/*
 * Builds the colour strings and rewrites form feeds for ANSI callers. MakeColours asks
 * CallerHasAnsi first, so without ANSI each string stays empty and text built from them carries no
 * colour codes.
 */
#include "term/colours.h"

namespace {
std::string Sgr(int n) {
  return "\x1b[" + std::to_string(n) + "m";
}
}  // namespace

Colours MakeColours(const std::string& ansiText) {
  if (!CallerHasAnsi(ansiText)) return {};
  return Colours{.ColourReset = Sgr(0),
                 .ColourBright = Sgr(1),
                 .ColourBlink = Sgr(5),
                 .FgBlack = Sgr(30),
                 .FgRed = Sgr(31),
                 .FgGreen = Sgr(32),
                 .FgYellow = Sgr(33),
                 .FgBlue = Sgr(34),
                 .FgMagenta = Sgr(35),
                 .FgCyan = Sgr(36),
                 .FgWhite = Sgr(37),
                 .BgBlack = Sgr(40),
                 .BgBlue = Sgr(44),
                 .BgWhite = Sgr(47)};
}

bool CallerHasAnsi(const std::string& ansiText) {
  // Compared as text, not as a number: "1" passes, and so does "00", being longer than "0".
  return ansiText > "0";
}

std::string FormFeedsAsAnsiClears(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char byte : text) {
    if (byte == '\f')
      out += kAnsiClearScreen;
    else
      out += byte;
  }
  return out;
}
