#include "support/screen_picture.h"

#include <array>

#include "support/game_directory.h"
#include "support/rig.h"
#include "term/cp437.h"

namespace {

// The caller's terminal: every byte the door sent, drawn afresh.
CellScreen CallersView(FakeLink& link) {
  CellScreen screen;
  screen.Write(link.sent);
  return screen;
}

// The PC's text colours, by attribute nibble.
constexpr std::array<const char*, 16> kColours{
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};
constexpr int kCellWidth = 9, kCellHeight = 17;

std::string XmlText(std::string_view utf8) {
  std::string out;
  for (char c : utf8) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

// The cells from `first` on that share `same`: the last of them.
template <typename Same>
int RunEnd(int first, Same same) {
  int last = first;
  while (last < CellScreen::kCols && same(last + 1)) ++last;
  return last;
}

// A row's backgrounds: a rectangle for each run of one colour but black.
std::string SvgBackgrounds(const CellScreen& screen, int row) {
  std::string svg;
  for (int first = 1, last; first <= CellScreen::kCols; first = last + 1) {
    int bg = screen.At(row, first).attr >> 4 & 7;
    last = RunEnd(first, [&](int col) { return (screen.At(row, col).attr >> 4 & 7) == bg; });
    if (bg == 0) continue;
    svg += "<rect x=\"" + std::to_string((first - 1) * kCellWidth) + "\" y=\"" +
           std::to_string((row - 1) * kCellHeight) + "\" width=\"" +
           std::to_string((last - first + 1) * kCellWidth) + "\" height=\"" +
           std::to_string(kCellHeight) + "\" fill=\"" + kColours[bg] + "\"/>\n";
  }
  return svg;
}

// A row's glyphs: each run of glyphs of one colour, blanks left out, stretched
// to its cells so that the frames line up in any font.
std::string SvgGlyphs(const CellScreen& screen, int row) {
  std::string svg;
  for (int first = 1, last; first <= CellScreen::kCols; first = last + 1) {
    const Cell& start = screen.At(row, first);
    last = RunEnd(first, [&](int col) {
      const Cell& cell = screen.At(row, col);
      return (cell.ch == ' ') == (start.ch == ' ') && (cell.attr & 15) == (start.attr & 15);
    });
    if (start.ch == ' ') continue;
    svg += "<text x=\"" + std::to_string((first - 1) * kCellWidth) + "\" y=\"" +
           std::to_string(row * kCellHeight - 4) + "\" textLength=\"" +
           std::to_string((last - first + 1) * kCellWidth) +
           "\" lengthAdjust=\"spacingAndGlyphs\" fill=\"" + kColours[start.attr & 15] + "\">" +
           XmlText(Cp437ToUtf8(screen.Text(row, first, last - first + 1))) + "</text>\n";
  }
  return svg;
}

}  // namespace

CellScreen CallerMainScreen(std::string_view caller) {
  Rig rig(true);
  rig.session.userName = std::string(caller);
  rig.Start();
  CellScreen shown;
  size_t answered = 0;
  bool done = false;
  // Each time the door waits with something new on the caller's screen,
  // the caller answers it, until the main menu's key line is up.
  rig.clock.onWait = [&](microseconds) {
    rig.door->FlushOutput();
    std::string_view fresh = std::string_view(rig.Caller().sent).substr(answered);
    if (done || fresh.empty()) return;
    answered = rig.Caller().sent.size();
    if (fresh.find("uit to BBS") != std::string_view::npos) {
      shown = CallersView(rig.Caller());
      done = true;
      rig.Caller().DropCarrier();
      return;
    }
    rig.Keys(StartUpAnswer(fresh));
  };
  rig.PlayWholeCall();
  rig.clock.onWait = nullptr;
  return shown;
}

std::string PictureText(const CellScreen& screen, int rows) {
  std::string text;
  for (int row = 1; row <= rows; ++row) {
    std::string line = screen.RowText(row);
    line.erase(line.find_last_not_of(' ') + 1);
    text += Cp437ToUtf8(line) + "\n";
  }
  return text;
}

std::string PictureSvg(const CellScreen& screen, int rows) {
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                    std::to_string(CellScreen::kCols * kCellWidth) + "\" height=\"" +
                    std::to_string(rows * kCellHeight) +
                    "\" font-family=\"DejaVu Sans Mono, monospace\" font-size=\"15\">\n"
                    "<rect width=\"100%\" height=\"100%\" fill=\"#000000\"/>\n";
  for (int row = 1; row <= rows; ++row) svg += SvgBackgrounds(screen, row) + SvgGlyphs(screen, row);
  return svg + "</svg>\n";
}
