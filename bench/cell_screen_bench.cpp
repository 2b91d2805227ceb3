// How fast the cell screen draws a long call, beside libvterm fed the same
// bytes. The call is recorded from the game itself: the start-up screens and
// then the main screen, drawn again and again.
//
//   build-bench/cell_screen_bench
#include <vterm.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "bench_row.h"
#include "support/rig.h"
#include "term/cell_screen.h"

using Steady = std::chrono::steady_clock;

namespace {

// Everything a caller's line carried through a long call.
std::string RecordedCall() {
  Rig rig(true);
  rig.Start();
  auto at = 1s;
  auto key = [&](std::string_view keys) {
    for (char k : keys) rig.Keys(std::string(1, k), at += 1s);
  };
  key("ynn");  // the warning, the title, no instructions
  // An unknown key rings the bell and draws the main screen again.
  key(std::string(300, 'z'));
  key("qx");
  rig.PlayWholeCall();
  return rig.Caller().sent;
}

// Bytes a second `draw` gets through, over at least a second of drawing.
double Throughput(const std::string& call, const std::function<void(const std::string&)>& draw) {
  size_t bytes = 0;
  auto start = Steady::now();
  double seconds = 0;
  while (seconds < 1.0) {
    draw(call);
    bytes += call.size();
    seconds = std::chrono::duration<double>(Steady::now() - start).count();
  }
  return static_cast<double>(bytes) / seconds;
}

}  // namespace

int main() {
  const std::string call = RecordedCall();
  if (call.size() < 100'000) {
    std::fprintf(stderr, "the recorded call holds only %zu bytes\n", call.size());
    return 1;
  }

  CellScreen screen;
  const double cells = Throughput(call, [&](const std::string& bytes) { screen.Write(bytes); });

  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 0);
  VTermScreen* vtScreen = vterm_obtain_screen(vt);
  vterm_screen_reset(vtScreen, 1);
  const double libvterm = Throughput(
      call, [&](const std::string& bytes) { vterm_input_write(vt, bytes.data(), bytes.size()); });
  vterm_free(vt);

  const double times = cells / libvterm;
  PrintRow("cell screen throughput, a recorded call of " + WithUnit(call.size() / 1e3, "kB"),
           WithUnit(cells / 1e6, "MB/s", 1) + " (" + Ratio(times) + ")",
           WithUnit(libvterm / 1e6, "MB/s", 1) + " (libvterm)", "≥ 2×", times >= 2.0);
  return BenchStatus();
}
