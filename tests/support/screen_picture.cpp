#include "support/screen_picture.h"

#include <array>

#include "door/cp437.h"
#include "support/game_directory.h"
#include "support/rig.h"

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

// One run of cells of one colour on a row: its background and its glyphs,
// stretched to the run's cells so that the frames line up in any font.
std::string SvgRun(const CellScreen& screen, int row, int first, int last) {
  uint8_t attr = screen.At(row, first).attr;
  std::string x = std::to_string((first - 1) * kCellWidth);
  std::string y = std::to_string((row - 1) * kCellHeight);
  std::string width = std::to_string((last - first + 1) * kCellWidth);
  std::string svg;
  if ((attr >> 4 & 7) != 0)
    svg += "<rect x=\"" + x + "\" y=\"" + y + "\" width=\"" + width + "\" height=\"" +
           std::to_string(kCellHeight) + "\" fill=\"" + kColours[attr >> 4 & 7] + "\"/>\n";
  std::string glyphs = screen.Text(row, first, last - first + 1);
  if (glyphs.find_first_not_of(' ') == std::string::npos) return svg;
  return svg + "<text x=\"" + x + "\" y=\"" + std::to_string(row * kCellHeight - 4) +
         "\" textLength=\"" + width + "\" lengthAdjust=\"spacingAndGlyphs\" fill=\"" +
         kColours[attr & 15] + "\">" + XmlText(Cp437ToUtf8(glyphs)) + "</text>\n";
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
                    "\" font-family=\"DejaVu Sans Mono, monospace\" font-size=\"15\" "
                    "xml:space=\"preserve\">\n"
                    "<rect width=\"100%\" height=\"100%\" fill=\"#000000\"/>\n";
  for (int row = 1; row <= rows; ++row)
    for (int first = 1; first <= CellScreen::kCols;) {
      int last = first;
      while (last < CellScreen::kCols &&
             screen.At(row, last + 1).attr == screen.At(row, first).attr)
        ++last;
      svg += SvgRun(screen, row, first, last);
      first = last + 1;
    }
  return svg + "</svg>\n";
}
