// Fuzzes the local screen's ANSI interpreter, alone and as the door writes
// through it: the cursor never leaves the 80 x 25 screen (nor, through the
// door, the text window), and nothing but the door's own status-line code
// changes the status row. `make fuzz` builds and runs it
// (build-fuzz/cell_screen_fuzz takes libFuzzer's options).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_door.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CellScreen screen;
  for (unsigned char byte : bytes) {
    screen.Write(byte);
    FUZZ_CHECK(screen.Row() >= 1 && screen.Row() <= CellScreen::kRows);
    FUZZ_CHECK(screen.Col() >= 1 && screen.Col() <= CellScreen::kCols);
  }

  FuzzDoor local;
  CellScreen& shown = local.console.Screen();
  int statusRow = local.door->Settings()[setting::kWindowBottomRow] + 1;
  std::string status = shown.RowText(statusRow);
  // In pieces of up to 16 bytes, as texts reach the door.
  for (size_t at = 0; at < size; at += 16) {
    local.door->LocalWrite(bytes.substr(at, 16));
    FUZZ_CHECK(shown.Row() >= 1 && shown.Row() < statusRow);
    FUZZ_CHECK(shown.Col() >= 1 && shown.Col() <= CellScreen::kCols);
    FUZZ_CHECK(shown.RowText(statusRow) == status);
  }
  return 0;
}
