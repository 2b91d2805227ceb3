// Fuzzes the reader of the caller's answer to the encoding probe's cursor
// position request: whatever the caller sends, it takes no more than its
// bound, loses no byte, and finds an answer only where one ends what it
// took. `make fuzz` builds and runs it.
#include <cstddef>
#include <cstdint>
#include <regex>
#include <string>

#include "fuzz/fuzz_check.h"
#include "term/cursor_report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CursorReportReader reader;
  std::string taken;
  for (size_t i = 0; i < size && reader.WantsMore(); ++i) {
    reader.Take(data[i]);
    taken += static_cast<char>(data[i]);
  }
  FUZZ_CHECK(taken.size() <= CursorReportReader::kMostBytes);
  std::string typed = reader.Typed();
  FUZZ_CHECK(taken.starts_with(typed));
  if (!reader.Column()) {
    FUZZ_CHECK(typed == taken);
    return 0;
  }
  static const std::regex kAnswer("\x1b\\[[0-9]{1,4};([0-9]{1,4})R");
  std::smatch answer;
  std::string rest = taken.substr(typed.size());
  FUZZ_CHECK(std::regex_match(rest, answer, kAnswer));
  FUZZ_CHECK(std::stoi(answer[1]) == *reader.Column());
  return 0;
}
