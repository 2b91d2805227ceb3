#pragma once
// The caller's terminal's answer to a cursor position request
// (ESC [ row ; column R), picked out of whatever else the caller sends
// meanwhile: every other byte is kept, in order, as the caller's typing.
#include <cstddef>
#include <optional>
#include <string>

class CursorReportReader {
 public:
  // The most bytes it takes while waiting for the answer: a caller who
  // floods the line cannot keep it reading.
  static constexpr size_t kMostBytes = 256;

  // Takes the caller's next byte (only while WantsMore).
  void Take(unsigned char byte);
  // False once the answer has come or kMostBytes have been taken.
  bool WantsMore() const { return !column_ && taken_ < kMostBytes; }
  // The answer's column, once it has come.
  std::optional<int> Column() const { return column_; }
  // Every byte taken that is no part of the answer, in the order it came
  // (an unfinished start of an answer included).
  std::string Typed() const { return typed_ + partial_; }

 private:
  std::string typed_;
  std::string partial_;  // what may be the start of the answer
  size_t taken_ = 0;
  std::optional<int> column_;
};
