#pragma once
// The sysop's --check: what the door would make of a command line (the
// drop file, the caller's link, the game's directory and its files), said
// in plain words, without touching the caller's link or writing a file.
#include <string>

#include "door/door_options.h"

struct CheckReport {
  std::string text;
  int problems = 0;  // things that would stop or spoil the call
};

CheckReport CheckCall(const DoorOptions& line);
