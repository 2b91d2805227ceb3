#pragma once
#include <string>

// Every way out of the program unwinds to main as this exception. A fatal
// end carries a non-zero status and the message main repeats once the
// terminal is restored.
struct DoorEnd {
  int status = 0;
  std::string message;
};
