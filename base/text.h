#pragma once
// Text helpers shared by the door and the game.
#include <cstdint>
#include <string>
#include <string_view>

// The other case of an ASCII letter; every other byte, CP437's accented
// letters too, stays as it is.
constexpr char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);

// Decimal text of n without blanks.
std::string NumText(long n);
// Lower-cases the name, then capitalises its first byte and every byte after
// one of "' -.". Changes the argument and returns it.
std::string ProperName(std::string& name);
// The integer at the start of a text: blanks skipped, "&" and a letter for
// hexadecimal, an optional minus, the run of digits; 0 when there is none.
int32_t ParseNumber(std::string_view text);
// The integer ParseNumber reads, held within -limit..limit: a run of digits
// too long for 32 bits counts as beyond the limit instead of wrapping.
int32_t ParseNumberWithin(std::string_view text, int32_t limit);
// The number at the start of typed text, read as a decimal real: blanks
// skipped, an optional sign, digits with at most one decimal point.
double ParseTypedNumber(std::string_view text);
// Round to the nearest whole number, an exact half to the even neighbour;
// values beyond a long's range are held at its ends.
long RoundHalfEven(double value);
// A 16-bit game number moved by delta, held within -32768..32767.
int16_t SaturatingAdd(int16_t value, long delta);
