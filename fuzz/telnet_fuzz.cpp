// Fuzzes the telnet filter, answering and negotiating, with what a caller's
// client may send: the caller's data never grows beyond what arrived
// (nothing inflated or made up), and the door's own bytes come back out of a
// telnet peer unchanged (or go out plain while the door only answers).
// `make fuzz` builds and runs it (build-fuzz/telnet_fuzz takes libFuzzer's
// options).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "link/telnet_filter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (TelnetMode mode : {TelnetMode::kAnswer, TelnetMode::kNegotiate}) {
    TelnetFilter filter(mode);
    std::string received, answers;
    filter.Announce(answers);
    // In two pieces, as bytes arrive split across reads.
    size_t half = size / 2;
    filter.Receive(bytes.substr(0, half), received, answers);
    filter.Receive(bytes.substr(half), received, answers);
    FUZZ_CHECK(received.size() <= size);
    FUZZ_CHECK(answers.size() <= 64 + 3 * size);  // an answer per command at most

    // What the door sends, with no CR in it, reaches a telnet peer as sent;
    // answering only, the door may still be sending plain bytes.
    std::string plain;
    for (char c : bytes)
      if (c != '\r') plain += c;
    std::string wire, back, ignored;
    filter.Send(plain, wire);
    TelnetFilter peer(TelnetMode::kNegotiate);
    peer.Receive(wire, back, ignored);
    FUZZ_CHECK(back == plain || (mode == TelnetMode::kAnswer && wire == plain));
  }
  return 0;
}
