#include "term/key_reader.h"

#include <algorithm>

std::optional<DecodedKey> KeyReader::Next() {
  if (Empty()) return std::nullopt;
  std::string_view waiting = std::string_view(bytes_).substr(front_);
  std::optional<DecodedKey> key = DecodeKey(waiting, false, escape_);
  if (!key) {
    auto now = clock_.Now();
    if (!deadline_) deadline_ = now + kEscapeWait;
    if (now < *deadline_) return std::nullopt;
    key = DecodeKey(waiting, true, escape_);
  }
  deadline_.reset();
  front_ += key->length;
  // The bytes read go once they are all read, or once they are most of the
  // buffer: a long paste costs its length, not its length squared.
  if (Empty()) {
    Clear();
  } else if (front_ > 4096 && front_ > bytes_.size() / 2) {
    bytes_.erase(0, front_);
    front_ = 0;
  }
  return key;
}

std::optional<std::chrono::microseconds> KeyReader::TimeToDecide() const {
  if (!deadline_) return std::nullopt;
  return std::max(std::chrono::microseconds{0}, *deadline_ - clock_.Now());
}

void KeyReader::Clear() {
  bytes_.clear();
  front_ = 0;
  deadline_.reset();
}
