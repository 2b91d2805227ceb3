// Fuzzes number reading: the drop files' and data files' whole numbers
// (ParseNumber, and the held form the time budget uses) and the caller's
// typed numbers (ParseTypedNumber, then rounded as the game stores them).
// No text makes them misbehave, a held number keeps within its limit, and
// a number's own text reads back as that number. `make fuzz` builds and
// runs it (build-fuzz/number_fuzz takes libFuzzer's options).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/text.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  int32_t whole = ParseNumber(text);
  FUZZ_CHECK(ParseNumber(NumText(whole)) == whole);
  FUZZ_CHECK(ParseNumber(" " + NumText(whole) + "x") == whole);
  for (int32_t limit : {0, 1, 60, 32767, INT32_MAX}) {
    int32_t held = ParseNumberWithin(text, limit);
    FUZZ_CHECK(held >= -limit && held <= limit);
    if (whole >= -limit && whole <= limit && text.find('&') == std::string_view::npos &&
        text.size() < 10)  // fewer digits than can wrap
      FUZZ_CHECK(held == whole);
  }
  double typed = ParseTypedNumber(text);
  FUZZ_CHECK(!std::isnan(typed));
  long rounded = RoundHalfEven(typed);
  FUZZ_CHECK(std::fabs(typed) > 9e18 || std::fabs(static_cast<double>(rounded) - typed) <= 0.5);
  FUZZ_CHECK(ParseTypedNumber(NumText(whole)) == whole);
  FUZZ_CHECK(RoundHalfEven(ParseTypedNumber(NumText(rounded))) == rounded ||
             std::fabs(typed) > 9e15);  // beyond a double's whole numbers
  return 0;
}
