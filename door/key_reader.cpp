/*
 * Splits buffered terminal bytes into keys, holding back an unfinished sequence until kEscapeWait
 * has passed and then decoding it as it stands.
 */
#include "door/key_reader.h"

#include <algorithm>

std::optional<DecodedKey> KeyReader::Next() {
  if (bytes_.empty()) return std::nullopt;
  std::optional<DecodedKey> key = DecodeKey(bytes_, false, escape_);
  if (!key) {
    auto now = clock_.Now();
    // Set only once, so calls repeated during the wait do not push it back.
    if (!deadline_) deadline_ = now + kEscapeWait;
    if (now < *deadline_) return std::nullopt;
    key = DecodeKey(bytes_, true, escape_);
  }
  deadline_.reset();
  bytes_.erase(0, key->length);
  return key;
}

std::optional<std::chrono::microseconds> KeyReader::TimeToDecide() const {
  if (!deadline_) return std::nullopt;
  return std::max(std::chrono::microseconds{0}, *deadline_ - clock_.Now());
}

void KeyReader::Clear() {
  bytes_.clear();
  deadline_.reset();
}
