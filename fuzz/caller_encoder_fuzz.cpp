// Fuzzes the caller's encoder with any output the door might write: after
// every hand-over, the caller's screen drawn from the encoded bytes must be
// the one drawn from the output itself, cell for cell, with the cursor and
// the colours in force. `make fuzz` builds and runs it
// (build-fuzz/caller_encoder_fuzz takes libFuzzer's options).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "tests/support/caller_screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte says how long each hand-over is.
  size_t piece = data[0] % 64 + 1;
  std::string_view output(reinterpret_cast<const char*>(data) + 1, size - 1);
  EncodedCaller caller;
  for (size_t at = 0; at < output.size(); at += piece) {
    std::string difference = caller.HandOver(output.substr(at, piece));
    if (!difference.empty())
      std::fprintf(stderr, "after byte %zu: %s\n", at + piece, difference.c_str());
    FUZZ_CHECK(difference.empty());
  }
  return 0;
}
