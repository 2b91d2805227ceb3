#include "door/sysop_keyboard.h"

// A lone ESC whose moment has passed is ESC, whatever follows it.
void SysopKeyboard::Type(std::string_view bytes) {
  QueueKeys();
  reader_.Feed(bytes);
  QueueKeys();
}

const LocalKey* SysopKeyboard::Peek() {
  if (keys_.empty()) QueueKeys();
  return keys_.empty() ? nullptr : &keys_.front();
}

LocalKey SysopKeyboard::Take() {
  if (!Peek()) return {};
  LocalKey key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

// A sequence of no key gives no key.
void SysopKeyboard::QueueKeys() {
  while (auto key = reader_.Next())
    if (!key->text.empty()) keys_.push_back({key->text, key->alt});
}
