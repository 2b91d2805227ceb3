// Fuzzes the drop-file reader: the first byte picks the family, the rest is
// the file's text. `make fuzz` builds and runs it
// (build-fuzz/drop_file_fuzz takes libFuzzer's options).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/text.h"
#include "door/drop_file.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  auto family = static_cast<DropFamily>(data[0] % (static_cast<int>(DropFamily::kBbsdev) + 1));
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<std::string> lines = SplitLines(text);
  for (const std::string& line : lines) FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
  DropFile drop;
  try {
    drop = ReadDropLines(family, lines);
  } catch (const BbsdevLineBroken& broken) {
    // Only BBSDEV.DRP refuses a file, and always names the line.
    FUZZ_CHECK(family == DropFamily::kBbsdev);
    FUZZ_CHECK(std::string_view(broken.what()).starts_with("line "));
    return 0;
  }
  FUZZ_CHECK(drop.family == family);
  FUZZ_CHECK(drop.door32.has_value() == (family == DropFamily::kDoor32));
  FUZZ_CHECK(drop.bbsdev.has_value() == (family == DropFamily::kBbsdev));
  DropFamily byPath = DropFamilyOfPath(UpperCase(text));
  DropFamily byName = DropFamilyOfFileName(text);
  FUZZ_CHECK(byPath >= DropFamily::kNone && byPath <= DropFamily::kBbsdev);
  FUZZ_CHECK(byName >= DropFamily::kNone && byName <= DropFamily::kBbsdev);
  return 0;
}
