#pragma once
// The program's command line: either the whole line as a drop-file path
// (the classic form) or options that name the drop file, the caller's link
// and the game's directory. "--check" in front of either form asks what
// the door would make of the rest.
#include <optional>
#include <string>

#include "door/door_options.h"

// What the command line asks for: a call, or to stop at once with a status
// and a text for the terminal (help, version, a mistake in the options).
struct CommandLineResult {
  std::optional<DoorOptions> call;
  int status = 0;
  std::string text;  // for stdout when status is 0, else for stderr
};

CommandLineResult ParseCommandLine(int argc, const char* const* argv);

// "[HOST:]PORT"; nothing when the port is not a number in 1..65535.
std::optional<ConnectAddress> ParseConnectAddress(const std::string& text);
