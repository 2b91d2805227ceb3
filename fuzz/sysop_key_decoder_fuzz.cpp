// Fuzzes the decoder of the sysop's keyboard, where ESC and a key is Alt
// with that key: every decoded key takes at least one byte and no more than
// there are, and an Alt key always carries its scan code. `make fuzz` builds
// and runs it (build-fuzz/sysop_key_decoder_fuzz takes libFuzzer's options).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "fuzz/key_decoder_check.h"
#include "term/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const DecodedKey& key : DecodeAll(bytes, EscapeKey::kAlt))
    if (key.alt) FUZZ_CHECK(key.text.size() == 2 && key.text[0] == '\0');
  return 0;
}
