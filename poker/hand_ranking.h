#pragma once
// The machine's fixed evaluation of a final hand: an ordered list of pay
// multipliers, each paying the wager once more.
#include <array>
#include <cstdint>
#include <span>

#include "poker/cards.h"

// Up to eight multipliers, each one of 1, 2, 4, 5, 7, 10, 20 and 50.
class PayMultipliers {
 public:
  void Append(int16_t m) { values_[size_++] = m; }
  const int16_t* begin() const { return values_.data(); }
  const int16_t* end() const { return values_.data() + size_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  int16_t operator[](size_t i) const { return values_[i]; }

 private:
  std::array<int16_t, 8> values_{};
  size_t size_ = 0;
};

// Sorts the values in place, largest first.
void SortDescending(std::span<int16_t> values);

PayMultipliers EvaluateHand(const PokerHand& hand);
