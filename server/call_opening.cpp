/*
 * Implements the two ways a connection gives its caller's name: the RLogin handshake, and a typed
 * login over telnet. Both take bytes through Take() and report progress through state(). The
 * telnet one filters each byte, builds a line in Typed(), hands it to login_ at ENTER, and stops
 * taking bytes while a password is being hashed, until Answered() brings the result.
 */
#include "server/call_opening.h"

#include <algorithm>

#include "server/accounts.h"

namespace {

// Whether a name has a letter the game would keep: control bytes, DEL and
// blanks are dropped from a name, and a caller left with nothing is no one
// the server can tell apart from the next.
bool NamesSomeone(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) {
    // Unsigned, so that bytes from 0x80 up, as in UTF-8 names, count as letters rather than as
    // negative values.
    auto byte = static_cast<unsigned char>(c);
    return byte > ' ' && byte != 127;
  });
}

}  // namespace

size_t RloginOpening::Take(std::string_view bytes, std::string& reply) {
  size_t taken = handshake_.Feed(bytes);
  // RLogin's server acknowledges the client's opening strings with one zero byte.
  if (handshake_.state() == RloginHandshake::State::kDone) reply += '\0';
  return taken;
}

CallOpening::State RloginOpening::state() const {
  switch (handshake_.state()) {
    case RloginHandshake::State::kDone:
      // A complete handshake can still fail here, which is the case Problem() words as naming no
      // user.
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
  telnet_.Send(login_.Prompt(), wire);
  return wire;
}

bool TelnetOpening::Done() const {
  return login_.step() == AccountLogin::Step::kReady ||
         login_.step() == AccountLogin::Step::kFailed;
}

CallOpening::State TelnetOpening::state() const {
  if (login_.step() == AccountLogin::Step::kReady) return State::kReady;
  if (login_.step() == AccountLogin::Step::kFailed) return State::kFailed;
  // Looked at only after the login's own end, so a login that finished is not undone by the byte
  // count.
  return bytes_ > kByteLimit ? State::kFailed : State::kReading;
}

std::string TelnetOpening::Problem() const {
  if (login_.step() == AccountLogin::Step::kFailed)
    return "login of account \"" + login_.name() + "\" failed: " + login_.problem();
  return "more than " + std::to_string(kByteLimit) + " bytes and no login";
}

size_t TelnetOpening::Take(std::string_view bytes, std::string& reply) {
  size_t taken = 0;
  // One byte at a time, because any byte may finish the login or start a hash, and those after it
  // must stay untaken. At the limit one more byte is let in: 65537 taken is what makes state()
  // fail.
  while (!Done() && !Waiting() && taken < bytes.size() && bytes_ + taken <= kByteLimit) {
    std::string data;
    telnet_.Receive(bytes.substr(taken++, 1), data, reply);
    for (char c : data) Typed(c, reply);
  }
  // ENTER as CR LF or CR NUL is one key: its second byte is the opening's.
  if (lastWasCr_ && taken < bytes.size() && (bytes[taken] == '\n' || bytes[taken] == '\0')) {
    ++taken;
    lastWasCr_ = false;
  }
  bytes_ += taken;
  return taken;
}

void TelnetOpening::Answered(const PasswordWork::Result& result, std::string& reply) {
  telnet_.Send(login_.Answered(result), reply);
}

void TelnetOpening::Typed(char c, std::string& reply) {
  bool afterCr = lastWasCr_;
  lastWasCr_ = c == '\r';
  if (c == '\n' && afterCr) return;
  // Read before Line(), which may move on from the name to a password.
  const bool echo = login_.Echo();
  std::string told;
  if (c == '\r' || c == '\n' || c == '\0') {
    // Only for a name; the password steps' answers from Line() begin with their own line end.
    if (echo) told = "\r\n";
    told += login_.Line(line_, refused_);
    std::fill(line_.begin(), line_.end(), '\0');
    line_.clear();
    refused_ = false;
  } else if (c == '\b' || c == 127) {
    if (!line_.empty()) {
      line_.pop_back();
      if (echo) told = "\b \b";
    }
  } else if (static_cast<unsigned char>(c) < 32) {
    // Backspace does not lift this; the mark stays until ENTER, when Line() is told of it.
    refused_ = true;  // ESC and every other control key
  } else if (line_.size() < (echo ? kLongestAccountName : kLongestPassword)) {
    line_ += c;
    if (echo) told = std::string(1, c);
  } else {
    // A name's 31st byte or a password's 129th is dropped, and the whole line is refused rather
    // than cut short unnoticed.
    refused_ = true;
  }
  telnet_.Send(told, reply);
}
