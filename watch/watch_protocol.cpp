/*
 * Turns a call's status, the screen's changes and the sysop's keys into bytes, and reads them
 * back. The node's side writes the status line and then frames. ScreenFrameReader puts those
 * frames onto a cell screen, while keys go the other way in frames of a fixed size. Each writer
 * and its reader must agree on field order and frame sizes, since nothing in the stream marks
 * where a frame ends.
 */
#include "watch/watch_protocol.h"

#include <charconv>
#include <vector>

namespace {
constexpr std::string_view kStatusTag = "SANDREAVERS-NODE";

// Frame kinds from the node: a run of cells in one row, the cursor, the
// cursor shown or hidden, a tone. From the watcher: a key.
constexpr char kCells = 'R', kCursor = 'P', kVisibility = 'V', kTone = 'T', kKey = 'K';
constexpr size_t kCellsHead = 4;  // kind, row, column, count; then count x (glyph, attribute)

// A tab or line end within a text would split the status line into wrong fields.
std::string Flat(std::string_view text) {
  std::string flat(text);
  for (char& c : flat)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return flat;
}

// Row, column and count go as one byte each, which a screen of 80 x 25 fits. A run of 3 cells
// takes 4 + 2 * 3 = 10 bytes.
void AppendCells(int row, int col, const Cell* cells, int count, std::string& out) {
  out += kCells;
  out += static_cast<char>(row);
  out += static_cast<char>(col);
  out += static_cast<char>(count);
  for (int i = 0; i < count; ++i) {
    out += static_cast<char>(cells[i].ch);
    out += static_cast<char>(cells[i].attr);
  }
}

// The whole text must be a number that fits an int: "12x" and an empty field are both refused.
std::optional<int> Number(std::string_view text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool OnScreen(int row, int col) {
  return row >= 1 && row <= CellScreen::kRows && col >= 1 && col <= CellScreen::kCols;
}
}  // namespace

std::string StatusLine(const NodeStatus& status) {
  return std::string(kStatusTag) + "\t" + std::to_string(status.node) + "\t" + Flat(status.player) +
         "\t" + std::to_string(status.minutesLeft) + "\t" + Flat(status.activity) + "\t" +
         Flat(status.version) + "\n";
}

std::string VersionProblem(const NodeStatus& status) {
  // Only the very same version passes, because the frames carry no version of their own.
  if (status.version == SANDREAVERS_VERSION) return "";
  std::string runs = status.version.empty() ? "an older version" : "version " + status.version;
  return "node " + std::to_string(status.node) + " runs " + runs + "; this watch is " +
         SANDREAVERS_VERSION;
}

std::optional<NodeStatus> ParseStatusLine(std::string_view line) {
  if (line.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;  // one line
  std::vector<std::string_view> fields;
  while (true) {
    size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) break;
    line.remove_prefix(tab + 1);
  }
  // A node older than the version field sends five.
  if ((fields.size() != 5 && fields.size() != 6) || fields[0] != kStatusTag) return std::nullopt;
  auto node = Number(fields[1]), minutes = Number(fields[3]);
  if (!node || !minutes) return std::nullopt;
  // Set to empty on purpose: left to its default, the field would hold this program's own version
  // and VersionProblem would let the older node through.
  std::string version = fields.size() == 6 ? std::string(fields[5]) : "";
  return NodeStatus{*node, std::string(fields[2]), *minutes, std::string(fields[4]), version};
}

// Each row's changed cells go as one run from the first change to the last.
void AppendScreenFrames(const CellScreen& screen, ShownScreen& shown, std::string& out) {
  for (int r = 1; r <= CellScreen::kRows; ++r) {
    auto& was = shown.cells[r - 1];
    int first = 0, last = 0;
    for (int c = 1; c <= CellScreen::kCols; ++c) {
      // When `shown` is not valid, each cell counts as changed, and the picture is 25 runs of 4 +
      // 160 bytes.
      if (shown.valid && screen.At(r, c) == was[c - 1]) continue;
      if (!first) first = c;
      last = c;
      was[c - 1] = screen.At(r, c);
    }
    // Changes in columns 10 and 14 give one run of 5 cells from column 10. The cells between are
    // unchanged, so `was` holds the screen's content for the whole run.
    if (first) AppendCells(r, first, &was[first - 1], last - first + 1, out);
  }
  if (!shown.valid || shown.row != screen.Row() || shown.col != screen.Col()) {
    out += kCursor;
    out += static_cast<char>(screen.Row());
    out += static_cast<char>(screen.Col());
  }
  shown.row = screen.Row();
  shown.col = screen.Col();
  shown.valid = true;
}

void AppendCursorVisibility(bool visible, std::string& out) {
  out += kVisibility;
  out += visible ? '\1' : '\0';
}

void AppendTone(std::string& out) {
  out += kTone;
}

ScreenFrameReader::Events ScreenFrameReader::Read(std::string_view bytes, CellScreen& screen) {
  Events events;
  partial_.append(bytes);
  size_t at = 0;
  // Through unsigned char, so that a byte above 127 does not turn negative.
  auto byte = [this](size_t i) { return static_cast<unsigned char>(partial_[i]); };
  while (at < partial_.size()) {
    size_t left = partial_.size() - at;
    char kind = partial_[at];
    size_t size = 0;
    if (kind == kTone) {
      // Several tones in one call are reported as one, and of several cursor changes the last one
      // counts.
      events.tone = true;
      size = 1;
    } else if (kind == kVisibility) {
      if (left < 2) break;
      events.cursorVisible = byte(at + 1) != 0;
      size = 2;
    } else if (kind == kCursor) {
      if (left < 3) break;
      if (!OnScreen(byte(at + 1), byte(at + 2)))
        return {.ok = false, .tone = false, .cursorVisible = {}};
      screen.MoveTo(byte(at + 1), byte(at + 2));
      size = 3;
    } else if (kind == kCells) {
      if (left < kCellsHead) break;
      int row = byte(at + 1), col = byte(at + 2), count = byte(at + 3);
      // Checked before the cells have come, so a bad head ends the stream at once. From column 78,
      // 3 cells end at column 80 and pass; 4 would reach 81.
      if (count < 1 || !OnScreen(row, col) || col + count - 1 > CellScreen::kCols)
        return {.ok = false, .tone = false, .cursorVisible = {}};
      size = kCellsHead + 2 * static_cast<size_t>(count);
      // A run cut short stays in partial_ from its kind byte on, and is read again from there when
      // more bytes come.
      if (left < size) break;
      for (int i = 0; i < count; ++i) {
        size_t cell = at + kCellsHead + 2 * i;
        screen.PutText(row, col + i, partial_.substr(cell, 1), byte(cell + 1));
      }
    } else {
      // The length of an unknown kind cannot be told, so there is no way to find the next frame.
      return {.ok = false, .tone = false, .cursorVisible = {}};
    }
    at += size;
  }
  // Drops just the frames that were drawn; an unfinished one stays for the next call.
  partial_.erase(0, at);
  return events;
}

// Always five bytes, the reader's kKeyFrameSize, with a zero filling the place of a missing second
// byte: a plain "a" goes as K, 0, 1, a, 0.
void AppendKey(const LocalKey& key, std::string& out) {
  out += kKey;
  out += key.alt ? '\1' : '\0';
  out += static_cast<char>(key.text.size());
  out += key.text.size() > 0 ? key.text[0] : '\0';
  out += key.text.size() > 1 ? key.text[1] : '\0';
}

// A key is one byte, or byte 0 and a scan code.
std::optional<LocalKey> KeyFrameReader::Decode() const {
  // Read calls this with exactly five bytes held, so the fixed places used here exist.
  size_t length = static_cast<unsigned char>(partial_[2]);
  if (partial_[0] != kKey || static_cast<unsigned char>(partial_[1]) > 1 || length < 1 ||
      length > 2 || (length == 2 && partial_[3] != '\0'))
    return std::nullopt;
  // Takes as many bytes as the length says, which leaves the filler out.
  return LocalKey{partial_.substr(3, length), partial_[1] == '\1'};
}
