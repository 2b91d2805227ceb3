#pragma once
// The sysop's keys from the bytes a keyboard sends: ESC and a key is that
// key with Alt, and a lone ESC is told from an Alt key or a sequence by the
// door's clock. Whatever types for the sysop hands its bytes to Type.
#include <chrono>
#include <deque>
#include <optional>
#include <string_view>

#include "base/clock.h"
#include "door/console.h"
#include "term/key_reader.h"

class SysopKeyboard {
 public:
  explicit SysopKeyboard(Clock& clock) : reader_(clock, EscapeKey::kAlt) {}

  // Bytes as they arrive, read as keys in the order they came.
  void Type(std::string_view bytes);
  // The front key, or null; it stays queued. A key begun but not complete
  // is not there until its rest comes or its moment passes.
  const LocalKey* Peek();
  // Takes the front key; an empty text when none is there.
  LocalKey Take();
  // How long until a key begun counts as typed (none when none is begun).
  std::optional<std::chrono::microseconds> TimeToKey() const { return reader_.TimeToDecide(); }

 private:
  void QueueKeys();

  KeyReader reader_;
  std::deque<LocalKey> keys_;
};
