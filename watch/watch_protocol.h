#pragma once
// What a node and a sysop's watcher say to each other on the node's socket.
//
// The node speaks first, with one line about the call (a lister reads it
// and goes); then frames that draw its local screen: a full picture, then
// only the cells that change. The watcher sends the sysop's keys as
// frames. Every frame has a fixed head, so a reader holds at most one
// unfinished frame, and a frame out of bounds ends the connection.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "door/console.h"
#include "term/cell_screen.h"

// What a node says of its call, and the version of the program it runs:
// the frames that follow are that version's.
struct NodeStatus {
  int node = 1;
  std::string player;
  int minutesLeft = 0;
  std::string activity;                       // "the main menu", "a battle", ...
  std::string version = SANDREAVERS_VERSION;  // "" from a node older than the field
};

// The status line, ending in LF; tabs and line ends in the texts become
// blanks.
std::string StatusLine(const NodeStatus& status);
// The status from a line without its LF; nothing when it is no status line.
std::optional<NodeStatus> ParseStatusLine(std::string_view line);
// Why a watch of this version cannot draw the node's frames; "" when it can.
std::string VersionProblem(const NodeStatus& status);
// The longest a status line may be (the reader's bound).
inline constexpr size_t kMaxStatusLine = 512;

// What a watcher was last sent of the screen, to send it only changes.
struct ShownScreen {
  std::array<std::array<Cell, CellScreen::kCols>, CellScreen::kRows> cells{};
  int row = 0, col = 0;
  bool valid = false;  // false: the next frames are a full picture
};

// Appends the frames that bring `shown` up to `screen` (cells and cursor).
void AppendScreenFrames(const CellScreen& screen, ShownScreen& shown, std::string& out);
void AppendCursorVisibility(bool visible, std::string& out);
void AppendTone(std::string& out);

// Reads the node's frames onto a cell screen, in whatever pieces they come.
class ScreenFrameReader {
 public:
  struct Events {
    bool ok = true;  // false: a frame out of bounds; the stream is no use
    bool tone = false;
    std::optional<bool> cursorVisible;
  };
  Events Read(std::string_view bytes, CellScreen& screen);

 private:
  std::string partial_;
};

// A key of the sysop's as a frame, and the keys that frames carry.
void AppendKey(const LocalKey& key, std::string& out);
class KeyFrameReader {
 public:
  // Takes the keys from `bytes` (any piece of the stream) and hands each to
  // `take`; false when a frame is malformed.
  template <typename Take>
  bool Read(std::string_view bytes, Take take) {
    for (char byte : bytes) {
      partial_ += byte;
      if (partial_.size() < kKeyFrameSize) continue;
      std::optional<LocalKey> key = Decode();
      partial_.clear();
      if (!key) return false;
      take(*key);
    }
    return true;
  }
  static constexpr size_t kKeyFrameSize = 5;

 private:
  std::optional<LocalKey> Decode() const;
  std::string partial_;
};
