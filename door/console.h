#pragma once
// The sysop's side: the local screen (a cell screen, drawn onto a terminal
// when there is one) and the local keyboard.
#include <poll.h>

#include <chrono>
#include <optional>
#include <string>

#include "term/cell_screen.h"

// A key from the local keyboard: one byte for a character, byte 0 and the PC
// scan code for a key without one. `alt` marks an Alt combination.
struct LocalKey {
  std::string text;
  bool alt = false;
  int ScanCode() const { return text.size() == 2 ? static_cast<unsigned char>(text[1]) : 0; }
};

class Console {
 public:
  virtual ~Console() = default;
  virtual CellScreen& Screen() = 0;
  // The key at the front of the keyboard queue, or null; it stays queued.
  virtual const LocalKey* PeekKey() = 0;
  // Takes the front key; an empty text when none is waiting.
  virtual LocalKey TakeKey() = 0;
  // Brings the terminal up to date with the cell screen.
  virtual void Present() {}
  // What to poll for keyboard input (fd -1 when there is no keyboard).
  virtual pollfd InputPoll() { return {-1, 0, 0}; }
  // What a wait that watched `InputPoll`'s descriptor reported of it: a
  // `revents` of 0 says the wait looked and nothing was ready there, so the
  // console need not look again; kNotPolled, that the wait did not look.
  static constexpr short kNotPolled = -1;
  virtual void InputPolled(const pollfd&) {}
  // What to poll for the local screen taking output again: fd -1 unless it
  // is behind. A wait that wakes for it is followed by a Present, which
  // then sends the screen as it stands.
  virtual pollfd OutputPoll() { return {-1, 0, 0}; }
  // How long until a key begun on the keyboard counts as typed without
  // more bytes (a lone ESC becomes ESC): a wait for keys lasts no longer.
  // None when no key is begun.
  virtual std::optional<std::chrono::microseconds> TimeToKey() { return std::nullopt; }
  virtual void SetCursorVisible(bool) {}
  // A short tone on the local machine only.
  virtual void Tone() {}
  // Hands the terminal over in its normal mode, and takes it back.
  virtual void ReleaseTerminal() {}
  virtual void ReclaimTerminal() {}
  // True when the door has a terminal of its own in front of the sysop.
  virtual bool HasTerminal() const { return false; }
};
