// Fuzzes the reading of DELAY.DAT: any text gives a 16-bit pacing number or
// none, and a number it gives reads back from its own text. `make fuzz`
// builds and runs it (build-fuzz/delay_dat_fuzz takes libFuzzer's options).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "door/text.h"
#include "fuzz/fuzz_check.h"
#include "game/data_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<int16_t> delay = ParseStrikeDelay(text);
  if (delay) {
    FUZZ_CHECK(ParseStrikeDelay(NumText(*delay) + "\r\n") == delay);
    FUZZ_CHECK(ParseNumber(text) == *delay);
  }
  return 0;
}
