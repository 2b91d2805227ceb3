#pragma once
// What `watch` tells the sysop of its terminal's size: the node's screen is
// 80 x 25, and a smaller terminal cuts it off. While the terminal is
// smaller, a line over the screen's first row says so; once it has grown
// back, a line says that too, for a few seconds. The watch goes on either
// way.
#include <chrono>
#include <optional>
#include <string>

#include "term/cell_screen.h"

class SizeNotice {
 public:
  static constexpr std::chrono::seconds kGrownBackShown{3};

  // The terminal is now `rows` x `cols` (0 x 0 when it does not say).
  void Resized(int rows, int cols, std::chrono::microseconds now);
  // `shown` becomes the node's screen with the notice, if any, over row 1.
  void Draw(const CellScreen& node, CellScreen& shown, std::chrono::microseconds now) const;
  // How long until the notice goes by itself; none when it does not.
  std::optional<std::chrono::microseconds> TimeToChange(std::chrono::microseconds now) const;

 private:
  bool tooSmall_ = false;
  std::string text_;
  std::optional<std::chrono::microseconds> until_;  // when the grown-back line goes
};
