// Fuzzes the telnet filter with what a caller's client may send. `make fuzz` builds and runs it
// (build-fuzz/telnet_fuzz takes libFuzzer's options).
#include <cstddef>
#include <cstdint>
#include <string>

#include "door/telnet_filter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TelnetFilter filter;
  std::string received, answers;
  filter.Announce(answers);
  // In two pieces, as bytes arrive split across reads.
  size_t half = size / 2;
  filter.Receive({reinterpret_cast<const char*>(data), half}, received, answers);
  filter.Receive({reinterpret_cast<const char*>(data) + half, size - half}, received, answers);
  filter.Send(received, answers);
  return received.size() <= size ? 0 : 1;
}
