#pragma once
// The caller on a serial line with a modem: raw mode, carrier from the DCD
// line, hang-up by dropping DTR.
#include <termios.h>

#include <optional>
#include <string>

#include "link/fd_link.h"

class SerialLink : public FdLink {
 public:
  // Opens the device; throws LinkError with the device and the reason.
  SerialLink(const std::string& device, LineCoding coding);
  // Takes over an open descriptor of a serial device (a BBS's handle);
  // throws LinkError when it is no terminal.
  SerialLink(int fd, LineCoding coding);
  ~SerialLink() override;

  bool Carrier() override;
  bool HangUpWakesPoll() override { return false; }  // DCD drops silently
  void SetDtr(bool raised) override;
  std::chrono::microseconds TimeToDrain() override;

 private:
  void Release() override;

  std::optional<termios> saved_;
};
