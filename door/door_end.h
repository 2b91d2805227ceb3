#pragma once
// Every way out of the program unwinds to main as this exception.
struct DoorEnd {
  int status = 0;
};
