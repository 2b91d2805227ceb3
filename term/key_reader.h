#pragma once
// A keyboard's bytes read as keys, one after another. A lone ESC is told
// from the start of a sequence by whether the rest follows within a moment,
// as terminals do, and the moment is measured by the door's clock: the
// caller's line and the sysop's keyboard each read their keys through one.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "term/key_decoder.h"

class KeyReader {
 public:
  // How long the rest of an escape sequence may take to follow its start.
  static constexpr std::chrono::microseconds kEscapeWait{50'000};

  KeyReader(Clock& clock, EscapeKey escape) : clock_(clock), escape_(escape) {}

  // Bytes as they arrive.
  void Feed(std::string_view bytes) { bytes_.append(bytes); }
  // The next key; none when no byte waits, or while the bytes at the front
  // may still be the start of a sequence: that is, until kEscapeWait after
  // the reader first found them unfinished. A sequence of no key has an
  // empty text.
  std::optional<DecodedKey> Next();
  // How long until the unfinished bytes at the front are read as they
  // stand (zero once that is due); none when nothing waits for its rest.
  std::optional<std::chrono::microseconds> TimeToDecide() const;
  bool Empty() const { return front_ == bytes_.size(); }
  void Clear();

 private:
  Clock& clock_;
  EscapeKey escape_;
  std::string bytes_;
  size_t front_ = 0;                                   // where the bytes not yet read as keys begin
  std::optional<std::chrono::microseconds> deadline_;  // when the unfinished front is read as it is
};
