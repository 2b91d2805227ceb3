/*
 * Splits the handshake's bytes into its fields, keeping its place between calls.
 */
#include "server/rlogin_handshake.h"

size_t RloginHandshake::Feed(std::string_view bytes) {
  size_t taken = 0;
  while (state_ == State::kReading && taken < bytes.size()) {
    char c = bytes[taken++];
    if (!sawStart_) {
      if (c != '\0') Fail("it does not start with a NUL byte (no RLogin client)");
      sawStart_ = true;
    } else if (c == '\0') {
      // An empty field counts too, and the third NUL ends the loop before a later byte is taken.
      if (++field_ == 3) state_ = State::kDone;
    } else if (fields_[field_].size() == kFieldLimit) {
      // A field of exactly 256 bytes passes if its NUL comes next, since that is tested first.
      Fail("a field longer than " + std::to_string(kFieldLimit) + " bytes");
    } else {
      fields_[field_] += c;
    }
  }
  return taken;
}

void RloginHandshake::Fail(std::string problem) {
  state_ = State::kBad;
  problem_ = std::move(problem);
}

std::string_view RloginHandshake::TerminalType() const {
  std::string_view field = fields_[2];
  return field.substr(0, field.find('/'));
}

std::string_view RloginHandshake::Speed() const {
  std::string_view field = fields_[2];
  size_t slash = field.find('/');
  return slash == std::string_view::npos ? std::string_view() : field.substr(slash + 1);
}
