#include "server/call_opening.h"

#include <algorithm>

namespace {

// Whether a name has a letter the game would keep: control bytes, DEL and
// blanks are dropped from a name, and a caller left with nothing is no one
// the server can tell apart from the next.
bool NamesSomeone(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte > ' ' && byte != 127;
  });
}

}  // namespace

size_t RloginOpening::Take(std::string_view bytes, std::string& reply) {
  size_t taken = handshake_.Feed(bytes);
  if (handshake_.state() == RloginHandshake::State::kDone) reply += '\0';
  return taken;
}

CallOpening::State RloginOpening::state() const {
  switch (handshake_.state()) {
    case RloginHandshake::State::kDone:
      return NamesSomeone(Name()) ? State::kReady : State::kFailed;
    case RloginHandshake::State::kBad:
      return State::kFailed;
    case RloginHandshake::State::kReading:
      break;
  }
  return State::kReading;
}

std::string RloginOpening::Problem() const {
  if (handshake_.state() == RloginHandshake::State::kBad) return handshake_.problem();
  return "the handshake names no user";
}

CallerEncoding RloginOpening::Encoding() const {
  return EncodingForTerminal(handshake_.TerminalType());
}

std::string TelnetOpening::Greeting() {
  std::string wire;
  telnet_.Announce(wire);
  telnet_.Send(kNamePrompt, wire);
  return wire;
}

CallOpening::State TelnetOpening::state() const {
  if (ready_) return State::kReady;
  return bytes_ > kByteLimit ? State::kFailed : State::kReading;
}

std::string TelnetOpening::Problem() const {
  return "more than " + std::to_string(kByteLimit) + " bytes and no name";
}

size_t TelnetOpening::Take(std::string_view bytes, std::string& reply) {
  if (ready_) return 0;
  size_t taken = 0;
  while (!ready_ && taken < bytes.size() && bytes_ + taken <= kByteLimit) {
    std::string data;
    telnet_.Receive(bytes.substr(taken++, 1), data, reply);
    for (char c : data) Typed(c, reply);
  }
  // ENTER as CR LF or CR NUL is one key: its second byte is the opening's.
  if (ready_ && taken < bytes.size() && (bytes[taken] == '\n' || bytes[taken] == '\0')) ++taken;
  bytes_ += taken;
  return taken;
}

void TelnetOpening::Typed(char c, std::string& reply) {
  bool afterCr = lastWasCr_;
  lastWasCr_ = c == '\r';
  if (ready_ || (c == '\n' && afterCr)) return;
  std::string echo;
  if (c == '\r' || c == '\n') {
    if (name_.find_first_not_of(' ') == std::string::npos) {
      name_.clear();
      echo = kNamePrompt;
    } else {
      ready_ = true;
      echo = "\r\n";
    }
  } else if (c == '\b' || c == 127) {
    if (!name_.empty()) {
      name_.pop_back();
      echo = "\b \b";
    }
  } else if (static_cast<unsigned char>(c) >= 32 && name_.size() < kNameLimit) {
    name_ += c;
    echo = std::string(1, c);
  }
  telnet_.Send(echo, reply);
}
