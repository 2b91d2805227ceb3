#pragma once
// The opening of an RLogin connection (RFC 1282): a NUL, then the client's
// user name, the server's user name and "terminal/speed", each ended by a
// NUL. Read piece by piece as the bytes come, never past its last NUL, so
// whatever the caller sends after it stays on the socket for the node.
#include <string>
#include <string_view>

class RloginHandshake {
 public:
  // The most a field may hold; a longer one is no RLogin client's.
  static constexpr size_t kFieldLimit = 256;

  enum class State { kReading, kDone, kBad };

  // Takes bytes up to the handshake's end; how many of them it took.
  size_t Feed(std::string_view bytes);
  State state() const { return state_; }
  // Why the handshake is bad (kBad only).
  const std::string& problem() const { return problem_; }

  const std::string& clientUser() const { return fields_[0]; }
  const std::string& serverUser() const { return fields_[1]; }
  // The terminal type before the slash, and the speed after it.
  std::string_view TerminalType() const;
  std::string_view Speed() const;

 private:
  void Fail(std::string problem);
  State state_ = State::kReading;
  bool sawStart_ = false;
  int field_ = 0;  // the field being read, 0..2
  std::string fields_[3];
  std::string problem_;
};
