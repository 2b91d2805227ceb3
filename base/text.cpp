/*
 * Changes the case of ASCII text and converts between text and numbers. ParseNumber rests on
 * DigitsValue, whose arithmetic wraps at 32 bits, while ParseNumberWithin adds up decimal digits
 * itself so that a long run stops at the limit. ParseTypedNumber filters its input before strtod
 * sees it. RoundHalfEven and SaturatingAdd clamp before they narrow.
 */
#include "base/text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

std::string NumText(long n) {
  return std::to_string(n);
}

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(), UpperAscii);
  return upper;
}

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), LowerAscii);
  return lower;
}

namespace {
bool StartsWord(char previous) {
  return std::string_view("' -.").find(previous) != std::string_view::npos;
}
}  // namespace

std::string ProperName(std::string& name) {
  // StartsWord sees a byte that was already cased, which is harmless as none of its four
  // characters has a case: "red-EYED o'GRE" becomes "Red-Eyed O'Gre".
  for (size_t i = 0; i < name.size(); ++i)
    name[i] = (i == 0 || StartsWord(name[i - 1])) ? UpperAscii(name[i]) : LowerAscii(name[i]);
  return name;
}

namespace {
// Digits from last to first, each worth its place; 32-bit arithmetic wraps.
int32_t DigitsValue(std::string_view digits, uint32_t base) {
  uint32_t result = 0, place = 1;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    int32_t value = static_cast<unsigned char>(*it) - 48;
    // Folds both cases of a hex letter together: 'A' gives 17 and 'a' gives 49, both 17 after the
    // mask, so 10.
    if (value > 9) value = (value & 31) - 7;
    result += static_cast<uint32_t>(value) * place;
    place *= base;
  }
  return static_cast<int32_t>(result);
}
}  // namespace

int32_t ParseNumber(std::string_view text) {
  size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return 0;
  // The byte after "&" is skipped whatever it is: "&HFF" gives 255, and "&H" alone gives 0.
  if (text[i] == '&') return text.size() - i > 2 ? DigitsValue(text.substr(i + 2), 16) : 0;
  bool negative = text[i] == '-';
  if (negative) ++i;
  size_t end = i;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  uint32_t value = static_cast<uint32_t>(DigitsValue(text.substr(i, end - i), 10));
  // Negating as unsigned keeps "-2147483648" free of signed overflow.
  return static_cast<int32_t>(negative ? 0u - value : value);
}

int32_t ParseNumberWithin(std::string_view text, int32_t limit) {
  size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos || text[i] == '&')
    return std::clamp(ParseNumber(text), -limit, limit);
  bool negative = text[i] == '-';
  if (negative) ++i;
  int64_t value = 0;
  // Stopping once the limit is passed keeps the 64-bit value from overflowing: with a limit of
  // 100, "99999" stops at 999 and is held to 100.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value <= limit; ++i)
    value = value * 10 + (text[i] - '0');
  int32_t held = static_cast<int32_t>(std::min<int64_t>(value, limit));
  return negative ? -held : held;
}

double ParseTypedNumber(std::string_view text) {
  size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return 0;
  std::string number;
  if (text[i] == '-' || text[i] == '+') number += text[i++];
  bool point = false;
  for (; i < text.size(); ++i) {
    // Only digits and the first point are copied, so strtod meets no exponent or "inf": "1e5"
    // gives 1 and "1.2.3" gives 1.2.
    char c = text[i];
    if (c == '.' && !point) {
      point = true;
    } else if (c < '0' || c > '9') {
      break;
    }
    number += c;
  }
  return std::strtod(number.c_str(), nullptr);
}

long RoundHalfEven(double value) {
  // Held within long's range: typed or read numbers may be any size.
  constexpr double kLimit = 9.2e18;
  // NaN would pass through the clamp, and casting it to long is undefined. The limit sits just
  // below 2^63, about 9.223e18, which a long cannot hold.
  if (std::isnan(value)) return 0;
  return static_cast<long>(std::nearbyint(std::clamp(value, -kLimit, kLimit)));
}

int16_t SaturatingAdd(int16_t value, long delta) {
  // The sum is made as a long and clamped before narrowing: 32000 + 1000 gives 32767 instead of
  // wrapping.
  return static_cast<int16_t>(std::clamp<long>(value + delta, INT16_MIN, INT16_MAX));
}
