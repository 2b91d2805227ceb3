/*
 * Turns the terminal type a caller reports into the encoding its screen shows, and that encoding
 * into the door's option. The type is put in lower case and tried against a fixed table from the
 * top, so the table's order is part of the logic. Nothing is kept between calls.
 */
#include "server/terminal_encoding.h"

#include <fnmatch.h>

#include <array>
#include <string>

#include "base/text.h"

namespace {

struct TerminalPattern {
  const char* pattern;  // a shell pattern, in lower case
  CallerEncoding encoding;
};

// A name that says UTF-8 outright wins; then the BBS clients (which speak
// CP437, with ANSI-BBS), then the families of ordinary terminals.
constexpr std::array kTerminalPatterns{
    TerminalPattern{"*utf-8*", CallerEncoding::kUtf8},
    TerminalPattern{"*utf8*", CallerEncoding::kUtf8},
    TerminalPattern{"ansi", CallerEncoding::kCp437},
    TerminalPattern{"ansi-bbs", CallerEncoding::kCp437},
    TerminalPattern{"pcansi*", CallerEncoding::kCp437},
    TerminalPattern{"syncterm*", CallerEncoding::kCp437},
    TerminalPattern{"cterm*", CallerEncoding::kCp437},
    TerminalPattern{"netrunner*", CallerEncoding::kCp437},
    TerminalPattern{"magiterm*", CallerEncoding::kCp437},
    TerminalPattern{"xterm*", CallerEncoding::kUtf8},
    TerminalPattern{"*-256color", CallerEncoding::kUtf8},
    TerminalPattern{"linux", CallerEncoding::kUtf8},
    TerminalPattern{"screen*", CallerEncoding::kUtf8},
    TerminalPattern{"tmux*", CallerEncoding::kUtf8},
    TerminalPattern{"vt*", CallerEncoding::kUtf8},
    TerminalPattern{"rxvt*", CallerEncoding::kUtf8},
};

}  // namespace

CallerEncoding EncodingForTerminal(std::string_view terminalType) {
  std::string type = LowerCase(std::string(terminalType));
  // The first match ends the search: "syncterm-utf8" is UTF-8 by the second entry, though
  // "syncterm*" further down says CP437. An entry without a star must match the whole name, so
  // "ansi-256color" passes both "ansi" entries and ends at "*-256color".
  for (const TerminalPattern& entry : kTerminalPatterns)
    if (fnmatch(entry.pattern, type.c_str(), 0) == 0) return entry.encoding;
  // An empty type ends here too, as no pattern matches an empty name.
  return CallerEncoding::kDetect;
}

std::string_view EncodingOption(CallerEncoding encoding) {
  switch (encoding) {
    case CallerEncoding::kUtf8:
      return "--utf8";
    case CallerEncoding::kDetect:
      return "--detect-encoding";
    case CallerEncoding::kCp437:
      break;
  }
  return "";
}
