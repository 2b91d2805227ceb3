#pragma once
// The sysop's --check: what the door would make of a command line (the
// drop file, the caller's link, the game's directory and its files), said
// in plain words, without touching the caller's link or writing a file.
#include <string>

#include "door/door_options.h"

struct CheckReport {
  std::string text;
  int problems = 0;  // things that would stop or spoil the call
  int node = 1;      // the node the call would have
  // The caller would be on the door's stdin and stdout, where the report
  // is shown: a BBS may draw its menu over it at once.
  bool onCallersLine = false;
};

CheckReport CheckCall(const DoorOptions& line);
