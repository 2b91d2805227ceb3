#pragma once
// The caller's line. The door talks to every kind of link (a pseudo-terminal
// on stdio, a telnet socket, a serial device, an in-memory fake) through this.
#include <poll.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string_view>

class Link {
 public:
  virtual ~Link() = default;
  // Hands bytes to the line without blocking; returns how many it took
  // (fewer than offered, even 0, while the line cannot take more).
  virtual size_t Send(std::string_view bytes) = 0;
  // One received byte, or nothing, without blocking.
  virtual std::optional<unsigned char> Receive() = 0;
  // True when a received byte is waiting.
  virtual bool ReceiveWaiting() = 0;
  // False once the caller is gone (carrier dropped, peer closed, hang-up).
  virtual bool Carrier() = 0;
  // True when the caller's going wakes a poll of InputPoll, as a socket's
  // or a pseudo-terminal's hang-up does; false when only asking Carrier
  // tells, as with a modem's DCD, so that an idle door must ask often.
  virtual bool HangUpWakesPoll() { return true; }
  // Discards every received byte not yet read.
  virtual void Purge() = 0;
  // Hands bytes already received back to the front of what is still to be
  // read, to be received again in the same order.
  virtual void PutBack(std::string_view bytes) = 0;
  // From now on, sends the door's CP437 to the caller as UTF-8 (or not).
  virtual void UseUtf8(bool on) = 0;
  // True when the line is a relay the BBS keeps between the door and the
  // caller (it has decoded telnet itself): ending the door hands the caller
  // back to the BBS, and only the BBS can end the call.
  virtual bool Relayed() { return false; }
  // Lowers or raises DTR; lines without DTR ignore it.
  virtual void SetDtr(bool raised) = 0;
  // True when everything sent has left the door.
  virtual bool OutputEmpty() = 0;
  // On a line that sends at its own pace (a serial line): about how long
  // what it was handed still needs to leave it; zero once all has left.
  virtual std::chrono::microseconds TimeToDrain() { return {}; }
  virtual void Close() = 0;
  // What to poll while waiting for input (fd -1 when there is none).
  virtual pollfd InputPoll() { return {-1, 0, 0}; }
  // What to poll while waiting for the line to take more output.
  virtual pollfd OutputPoll() { return {-1, 0, 0}; }
};

// A link that cannot be had: the door reports `what` to the sysop. A serial
// line says so, for the door's own word about serial drivers.
struct LinkError : std::runtime_error {
  explicit LinkError(const std::string& what, bool serialLine = false)
      : std::runtime_error(what), serial(serialLine) {}
  bool serial;
};
