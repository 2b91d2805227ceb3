/*
 * Resized chooses the line about the terminal's size, Draw lays it over a copy of the node's
 * screen, and TimeToChange tells the caller when to draw again without it.
 */
#include "watch/size_notice.h"

namespace {
constexpr uint8_t kTooSmallColour = 0x4f;   // bright white on red
constexpr uint8_t kGrownBackColour = 0x2f;  // bright white on green

std::string SizeText(int rows, int cols) {
  return std::to_string(cols) + " x " + std::to_string(rows);
}
}  // namespace

void SizeNotice::Resized(int rows, int cols, std::chrono::microseconds now) {
  bool known = rows > 0 && cols > 0;
  bool tooSmall = known && (rows < CellScreen::kRows || cols < CellScreen::kCols);
  if (tooSmall) {
    text_ = "Too small (" + SizeText(rows, cols) + "): the node's screen needs " +
            SizeText(CellScreen::kRows, CellScreen::kCols);
    until_.reset();
  } else if (tooSmall_) {
    text_ = "The terminal is " + SizeText(rows, cols) + ": the node's whole screen shows";
    until_ = now + kGrownBackShown;
  }
  tooSmall_ = tooSmall;
}

void SizeNotice::Draw(const CellScreen& node, CellScreen& shown,
                      std::chrono::microseconds now) const {
  shown = node;
  bool grownBack = until_ && now < *until_;
  if (!tooSmall_ && !grownBack) return;
  // Blanks the whole row first, so that none of the node's own text shows beside a shorter notice.
  shown.PutText(1, 1, std::string(CellScreen::kCols, ' '),
                tooSmall_ ? kTooSmallColour : kGrownBackColour);
  shown.PutText(1, 1, text_);
}

std::optional<std::chrono::microseconds> SizeNotice::TimeToChange(
    std::chrono::microseconds now) const {
  // Grown back at 10 s, the line goes at 13 s: asked at 11 s, this gives 2 s.
  if (tooSmall_ || !until_ || now >= *until_) return std::nullopt;
  return *until_ - now;
}
