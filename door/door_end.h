#pragma once
#include <string>
#include <utility>

// Every way out of the program unwinds to main as this exception. A fatal
// end carries a non-zero status and the message main repeats once the
// terminal is restored; any end may carry lines for the sysop the same way.
struct DoorEnd {
  explicit DoorEnd(int status = 0, std::string message = {})
      : status(status), message(std::move(message)) {}
  int status;
  std::string message;
};
