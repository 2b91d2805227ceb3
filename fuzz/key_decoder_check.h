#pragma once
// Reads a whole byte stream through the door's key reader, its clock
// jumping to each moment the reader waits for, checking what every key
// reader must hold, and returns the keys.
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "support/fakes.h"
#include "term/key_reader.h"

inline std::vector<DecodedKey> DecodeAll(std::string_view bytes, EscapeKey escape) {
  FakeClock clock;
  KeyReader reader(clock, escape);
  reader.Feed(bytes);
  std::vector<DecodedKey> keys;
  size_t taken = 0;
  while (!reader.Empty()) {
    std::optional<DecodedKey> key = reader.Next();
    if (!key) {
      // No sequence is waited for without end, nor longer than the reader's wait.
      FUZZ_CHECK(bytes.size() - taken <= 16);
      std::optional<std::chrono::microseconds> wait = reader.TimeToDecide();
      FUZZ_CHECK(wait && *wait > std::chrono::microseconds{0} && *wait <= KeyReader::kEscapeWait);
      clock.Advance(*wait);
      key = reader.Next();
    }
    FUZZ_CHECK(key.has_value());
    FUZZ_CHECK(key->length >= 1 && key->length <= bytes.size() - taken);
    FUZZ_CHECK(key->text.size() <= 2);
    if (key->text.size() == 2) FUZZ_CHECK(key->text[0] == '\0');
    if (key->text.size() == 1) FUZZ_CHECK(key->length == 1);
    if (key->text.empty()) FUZZ_CHECK(key->length >= 2);
    taken += key->length;
    keys.push_back(*key);
  }
  FUZZ_CHECK(taken == bytes.size());
  return keys;
}
