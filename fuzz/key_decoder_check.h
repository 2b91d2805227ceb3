#pragma once
// Decodes a whole byte stream as a terminal's reader does, checking what
// every key decoder must hold, and returns the keys.
#include <string_view>
#include <vector>

#include "door/key_decoder.h"
#include "fuzz/fuzz_check.h"

inline std::vector<DecodedKey> DecodeAll(std::string_view bytes, EscapeKey escape) {
  std::vector<DecodedKey> keys;
  while (!bytes.empty()) {
    // The reader waits for the rest of an unfinished sequence, then asks again.
    std::optional<DecodedKey> key = DecodeKey(bytes, false, escape);
    FUZZ_CHECK(key || bytes.size() <= 16);  // no sequence is waited for without end
    if (!key) key = DecodeKey(bytes, true, escape);
    FUZZ_CHECK(key.has_value());
    FUZZ_CHECK(key->length >= 1 && key->length <= bytes.size());
    FUZZ_CHECK(key->text.size() <= 2);
    if (key->text.size() == 2) FUZZ_CHECK(key->text[0] == '\0');
    if (key->text.size() == 1) FUZZ_CHECK(key->length == 1);
    if (key->text.empty()) FUZZ_CHECK(key->length >= 2);
    bytes.remove_prefix(key->length);
    keys.push_back(*key);
  }
  return keys;
}
