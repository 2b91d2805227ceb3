// Fuzzes what a node and its watchers read from each other: a watcher's key
// frames (the door's side), the node's screen frames and its status line
// (the watcher's side). Keys are a byte, or byte 0 and a scan code; the
// screen's cursor stays on the screen; a status line that reads, written
// again, reads the same. `make fuzz` builds and runs it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "watch/watch_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  KeyFrameReader keys;
  keys.Read(bytes, [](const LocalKey& key) {
    FUZZ_CHECK(key.text.size() == 1 || (key.text.size() == 2 && key.text[0] == '\0'));
  });

  CellScreen screen;
  ScreenFrameReader frames;
  // In two pieces, as a socket may hand them over.
  size_t half = size / 2;
  if (frames.Read(bytes.substr(0, half), screen).ok) frames.Read(bytes.substr(half), screen);
  FUZZ_CHECK(screen.Row() >= 1 && screen.Row() <= CellScreen::kRows);
  FUZZ_CHECK(screen.Col() >= 1 && screen.Col() <= CellScreen::kCols);

  if (auto status = ParseStatusLine(bytes)) {
    std::string line = StatusLine(*status);
    auto again = ParseStatusLine(std::string_view(line).substr(0, line.size() - 1));
    FUZZ_CHECK(again && again->node == status->node && again->player == status->player &&
               again->minutesLeft == status->minutesLeft && again->activity == status->activity);
  }
  return 0;
}
