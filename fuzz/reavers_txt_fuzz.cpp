// Fuzzes the reading of REAVERS.TXT's battle lines: never more lines than
// asked for, none holding a line feed, each the text's own line, and a text
// rebuilt from them with CR LF reads back the same. `make fuzz` builds and
// runs it (build-fuzz/reavers_txt_fuzz takes libFuzzer's options).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "game/data_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines = FirstLines(text, 20);
  FUZZ_CHECK(lines.size() <= 20);
  std::string rebuilt;
  for (const std::string& line : lines) {
    FUZZ_CHECK(line.find('\n') == std::string::npos);
    FUZZ_CHECK(text.find(line) != std::string_view::npos);
    rebuilt += line + "\r\n";
  }
  if (lines.size() < 20) FUZZ_CHECK(lines.size() == FirstLines(text, 1000).size());
  FUZZ_CHECK(FirstLines(rebuilt, 20) == lines);
  return 0;
}
