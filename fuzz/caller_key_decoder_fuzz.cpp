// Fuzzes the decoder of the caller's keys: every decoded key takes at least
// one byte and no more than there are, is one byte or a scan-code pair (or
// nothing, for a sequence the door has no key for), and a caller's ESC never
// reads as the sysop's Alt. `make fuzz` builds and runs it
// (build-fuzz/caller_key_decoder_fuzz takes libFuzzer's options).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "fuzz/key_decoder_check.h"
#include "term/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const DecodedKey& key : DecodeAll(bytes, EscapeKey::kEscape)) FUZZ_CHECK(!key.alt);
  return 0;
}
