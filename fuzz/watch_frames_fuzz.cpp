// Fuzzes what a node and its watchers read from each other: a watcher's key
// frames (the door's side), the node's screen frames and its status line
// (the watcher's side). Keys are a byte, or byte 0 and a scan code; the
// screen's cursor stays on the screen; every frame a reader takes stays
// inside 80 x 25, and no run of cells is empty; a status line that reads, written
// again, reads the same. `make fuzz` builds and runs it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "watch/watch_protocol.h"

namespace {

// The frames in `bytes`, walked by the wire format as the node writes it
// (kind, then row and column, then a run's count and its cells): false
// when one of the whole frames reaches off the screen or is an empty run.
bool FramesInBounds(std::string_view bytes) {
  auto at = [&](size_t i) { return static_cast<int>(static_cast<unsigned char>(bytes[i])); };
  auto onScreen = [](int row, int col) {
    return row >= 1 && row <= CellScreen::kRows && col >= 1 && col <= CellScreen::kCols;
  };
  for (size_t i = 0; i < bytes.size();) {
    size_t left = bytes.size() - i;
    switch (bytes[i]) {
      case 'T':
        i += 1;
        break;
      case 'V':
        i += 2;
        break;
      case 'P':
        if (left >= 3 && !onScreen(at(i + 1), at(i + 2))) return false;
        i += 3;
        break;
      case 'R': {
        if (left < 4) return true;
        int row = at(i + 1), col = at(i + 2), count = at(i + 3);
        if (left < 4 + 2 * static_cast<size_t>(count)) return true;  // not yet whole
        if (count == 0 || !onScreen(row, col) || col + count - 1 > CellScreen::kCols) return false;
        i += 4 + 2 * static_cast<size_t>(count);
        break;
      }
      default:
        return true;  // the reader refuses the rest
    }
  }
  return true;
}

}  // namespace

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
  bool taken =
      frames.Read(bytes.substr(0, half), screen).ok && frames.Read(bytes.substr(half), screen).ok;
  if (taken) FUZZ_CHECK(FramesInBounds(bytes));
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
