// Fuzzes the drop-file reader: the first byte picks the family, the rest is
// the file's text. `make fuzz` builds and runs it
// (build-fuzz/drop_file_fuzz takes libFuzzer's options).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "door/drop_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  int family = data[0] % 8;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  DropFile drop = ReadDropLines(family, SplitLines(text));
  DropFamilyOfPath(UpperCase(text));
  DropFamilyOfFileName(text);
  return drop.family == family ? 0 : 1;
}
