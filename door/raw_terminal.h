#pragma once
// Raw mode for a terminal the caller is on, and the way back.
#include <termios.h>

#include <optional>

// Switches a terminal to raw mode (every byte as it comes, nothing echoed
// or translated) and returns its settings before; nothing for a descriptor
// that is no terminal.
std::optional<termios> MakeRaw(int fd);
// Puts back what MakeRaw returned.
void RestoreTerminal(int fd, const std::optional<termios>& saved);
