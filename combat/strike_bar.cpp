/*
 * Draws the two aiming bars block by block in alternating colours. The player's bar polls the
 * keyboard once per block and reports where it stopped, while the opponent's is drawn in one go to
 * a length set by its target.
 */
#include "combat/strike_bar.h"

#include <chrono>
#include <string>
#include <utility>

#include "game/game.h"
#include "game/screen_text.h"

namespace {

constexpr char kBlock = '\xDB';
// One unit of the pacing number.
constexpr std::chrono::microseconds kDelayUnit{100};

// Blocks alternate between two colours, starting with the second of the pair.
class AlternatingColours {
 public:
  AlternatingColours(std::string first, std::string second)
      : first_(std::move(first)), second_(std::move(second)) {}
  // The returned reference is to a member that the next call swaps, so use it before calling
  // again.
  const std::string& Next() {
    std::swap(first_, second_);
    return first_;
  }

 private:
  std::string first_, second_;
};

void DrawBlock(Game& game, AlternatingColours& colours, int row, int column) {
  game.door.DoorPrint(colours.Next());
  PrintAt(game, row, column, std::string(1, kBlock));
}

}  // namespace

int RunPlayerBar(Game& game) {
  AlternatingColours colours(game.colours.FgBlue, game.colours.FgCyan);
  const auto pause = kDelayUnit * game.strikeDelay;
  int column = kLaneFirst;
  std::string key;
  // ENTER is tested after its step's block is drawn, so a press on the first poll returns 3.
  // Without ENTER the last block is at column 76.
  while (key != "\r" && column < kLaneLast) {
    key = game.door.DoorPollKey();
    DrawBlock(game, colours, kPlayerLane, column);
    ++column;
    if (game.strikeDelay > 0) game.door.DoorPause(pause);
  }
  return column - 1;
}

void RunOpponentBar(Game& game, int target) {
  AlternatingColours colours(game.colours.FgRed, game.colours.FgCyan);
  for (int i = 0; i < target - 3; ++i) DrawBlock(game, colours, kOpponentLane, kLaneLast - i);
}
