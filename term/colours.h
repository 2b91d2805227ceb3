#pragma once
// The ANSI colour strings every screen sends (all empty for a caller
// without ANSI), and the clear screen an ANSI caller gets.
#include <string>
#include <string_view>

struct Colours {
  std::string ColourReset, ColourBright, ColourBlink;
  std::string FgBlack, FgRed, FgGreen, FgYellow, FgBlue, FgMagenta, FgCyan, FgWhite;
  std::string BgBlack, BgBlue, BgWhite;
};

// Built once from the drop file's ANSI text: the sequences when it compares
// greater than "0", otherwise empty strings.
Colours MakeColours(const std::string& ansiText);

// The drop file's ANSI text says the caller has ANSI: it compares greater
// than "0", as for the colour strings.
bool CallerHasAnsi(const std::string& ansiText);

// Clear the screen and home the cursor: what every ANSI terminal honours,
// where many ignore a form feed.
inline constexpr std::string_view kAnsiClearScreen = "\x1b[2J\x1b[H";
// The text with each form feed turned into kAnsiClearScreen.
std::string FormFeedsAsAnsiClears(std::string_view text);
