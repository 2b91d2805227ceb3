#pragma once
// The ANSI colour strings every screen sends; all empty for a caller
// without ANSI.
#include <string>

struct Colours {
  std::string ColourReset, ColourBright, ColourBlink;
  std::string FgBlack, FgRed, FgGreen, FgYellow, FgBlue, FgMagenta, FgCyan, FgWhite;
  std::string BgBlack, BgBlue, BgWhite;
};

// Built once from the drop file's ANSI text: the sequences when it compares
// greater than "0", otherwise empty strings.
Colours MakeColours(const std::string& ansiText);
