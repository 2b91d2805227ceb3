#pragma once
// What a caller's terminal type (RLogin's, or none) says of the characters
// the caller's screen shows.
#include <string_view>

enum class CallerEncoding {
  kCp437,   // a BBS terminal: the PC's own characters
  kUtf8,    // an ordinary terminal
  kDetect,  // the type does not say: the door asks the terminal itself
};

// By the first pattern of a table that the type (in any case) matches.
CallerEncoding EncodingForTerminal(std::string_view terminalType);

// The door's option for it ("--utf8", "--detect-encoding"), or nothing.
std::string_view EncodingOption(CallerEncoding encoding);
