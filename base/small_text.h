#pragma once
// A few bytes of output built in place, without the heap: the encoder weighs
// several cursor moves and colour codes against each other for every change
// it sends, and keeps the shortest.
#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cstdint>
#include <string_view>

class SmallText {
 public:
  // Room for the longest the encoder builds: a colour code from a reset,
  // ESC [ 0;1;5;3x;4x m.
  static constexpr size_t kCapacity = 24;

  SmallText() = default;
  SmallText(std::string_view text) { Add(text); }

  SmallText& Add(std::string_view text) {
    assert(text.size() <= kCapacity - size_);
    std::copy(text.begin(), text.end(), bytes_.begin() + size_);
    size_ += static_cast<uint8_t>(text.size());
    return *this;
  }
  SmallText& Add(char byte) { return Add(std::string_view(&byte, 1)); }
  SmallText& Add(const SmallText& other) { return Add(other.View()); }
  // The decimal text of n.
  SmallText& AddNumber(int n) {
    char digits[12];
    char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    return Add(std::string_view(digits, static_cast<size_t>(end - digits)));
  }

  size_t size() const { return size_; }
  std::string_view View() const { return {bytes_.data(), size_}; }

 private:
  std::array<char, kCapacity> bytes_;
  uint8_t size_ = 0;
};
