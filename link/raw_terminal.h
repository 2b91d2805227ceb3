#pragma once
// Raw mode for a terminal the caller is on, and the way back.
#include <termios.h>

#include <optional>

// Switches a terminal to raw mode (every byte as it comes, nothing echoed
// or translated) and returns its settings before; nothing for a descriptor
// that is no terminal.
std::optional<termios> MakeRaw(int fd);
// Raw input on a line someone else configured (a BBS's serial port): only
// line editing, echo, signal keys, line-end translation and output
// processing go; speed, parity, character size and flow control stay.
// Returns the settings before; nothing for a descriptor that is no terminal.
std::optional<termios> MakeRawInput(int fd);
// Puts back what MakeRaw returned.
void RestoreTerminal(int fd, const std::optional<termios>& saved);
