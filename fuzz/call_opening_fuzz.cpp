// Fuzzes the openings of a server's call, RLogin's handshake and a direct
// telnet caller's login, with any bytes in any pieces: an opening never takes more
// than it is given nor anything once it is done, keeps its fields within
// their bounds, and an RLogin handshake it calls done is exactly the bytes
// it took, four NUL-ended parts. `make fuzz` builds and runs it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "server/accounts.h"
#include "server/call_opening.h"

namespace {

void Play(CallOpening& opening, std::string_view bytes, size_t piece, std::string& taken) {
  for (size_t at = 0; at < bytes.size(); at += piece) {
    std::string_view part = bytes.substr(at, piece);
    bool open = opening.state() == CallOpening::State::kReading;
    std::string reply;
    size_t took = opening.Take(part, reply);
    FUZZ_CHECK(took <= part.size());
    FUZZ_CHECK(open || took == 0);
    taken.append(part.substr(0, took));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t piece = data[0] % 32 + 1;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  RloginOpening rlogin;
  std::string taken;
  Play(rlogin, bytes, piece, taken);
  FUZZ_CHECK(taken.size() <= 3 * RloginHandshake::kFieldLimit + 4);
  if (rlogin.state() == CallOpening::State::kReady) {
    FUZZ_CHECK(std::count(taken.begin(), taken.end(), '\0') == 4);
    FUZZ_CHECK(taken.front() == '\0' && taken.back() == '\0');
    FUZZ_CHECK(!rlogin.Name().empty() && rlogin.Name().size() <= RloginHandshake::kFieldLimit);
  }

  // A directory with no accounts: every name is a new one, and no input
  // gets as far as a password's hash.
  TelnetOpening telnet("/nonexistent/sandreavers-fuzz", 1);
  taken.clear();
  Play(telnet, bytes, piece, taken);
  FUZZ_CHECK(telnet.Name().size() <= kLongestAccountName);
  FUZZ_CHECK(taken.size() <= TelnetOpening::kByteLimit + 1);
  if (telnet.state() == CallOpening::State::kReady)
    FUZZ_CHECK(telnet.Name().find_first_not_of(' ') != std::string::npos);
  return 0;
}
