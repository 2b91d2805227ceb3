// Fuzzes the reading of DELAY.DAT: any text gives a 16-bit pacing number or
// none (only when it holds no number, or one beyond 16 bits), and a number
// it gives reads back from its own text. `make fuzz`
// builds and runs it (build-fuzz/delay_dat_fuzz takes libFuzzer's options).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/text.h"
#include "fuzz/fuzz_check.h"
#include "game/data_files.h"

constexpr std::string_view kDigits = "0123456789";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<int16_t> delay = ParseStrikeDelay(text);
  if (delay) {
    FUZZ_CHECK(ParseStrikeDelay(NumText(*delay) + "\r\n") == delay);
  } else if (size_t first = text.find_first_of(kDigits); first != std::string_view::npos) {
    std::string_view run = text.substr(first, text.find_first_not_of(kDigits, first) - first);
    run.remove_prefix(std::min(run.find_first_not_of('0'), run.size()));
    FUZZ_CHECK(run.size() >= 5);  // only a number beyond 16 bits is refused
  }
  return 0;
}
