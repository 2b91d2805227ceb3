#include "store/plain_record.h"

#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A name is read from one window, the eight numbers after it from another.
constexpr int kWindow = 32;

#if defined(__SSE2__)
// A window's bytes, with one bit a byte for each kind of byte asked of it.
class Window {
 public:
  explicit Window(const char* p)
      : low_(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
        high_(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + kPart))) {}
  // The bytes equal to any of `wanted`.
  template <class... Chars>
  uint32_t Equal(Chars... wanted) const {
    return Bits([=](__m128i bytes) { return (Is(bytes, wanted) | ...); });
  }
  uint32_t Digits() const { return Bits(IsDigit); }

 private:
  static constexpr int kPart = sizeof(__m128i);
  static __m128i Is(__m128i bytes, char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); }
  static __m128i IsDigit(__m128i bytes) {
    return _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('0' - 1)),
                         _mm_cmplt_epi8(bytes, _mm_set1_epi8('9' + 1)));
  }
  template <class Test>
  uint32_t Bits(Test test) const {
    return static_cast<uint32_t>(_mm_movemask_epi8(test(low_))) |
           static_cast<uint32_t>(_mm_movemask_epi8(test(high_))) << kPart;
  }
  __m128i low_, high_;
};
#else
// A window's bytes, with one bit a byte for each kind of byte asked of
// it, a byte at a time where SSE2 is not to be had.
class Window {
 public:
  explicit Window(const char* p) { std::memcpy(bytes_, p, sizeof bytes_); }
  template <class... Chars>
  uint32_t Equal(Chars... wanted) const {
    return Bits([=](char c) { return ((c == wanted) || ...); });
  }
  uint32_t Digits() const {
    return Bits([](char c) { return c >= '0' && c <= '9'; });
  }

 private:
  template <class Test>
  uint32_t Bits(Test test) const {
    uint32_t bits = 0;
    for (int i = 0; i < kWindow; ++i) bits |= uint32_t{test(bytes_[i])} << i;
    return bits;
  }
  char bytes_[kWindow];
};
#endif

// The number of the game's shape (an optional minus and one to five
// digits) at `q`, whose digits are the bits of `digits` from `at`. Where a
// word's lowest byte comes first it is read from the eight bytes at its
// first digit: the digits' pairs summed in place, then their fours, then
// the two halves.
int16_t PlainValue(const char* q, int at, uint32_t digits) {
  const bool negative = q[at] == '-';
  at += negative;
  const int count = std::countr_zero(~(digits >> at));
  int32_t n = 0;
  if constexpr (std::endian::native == std::endian::little) {
    uint64_t bytes;
    std::memcpy(&bytes, q + at, sizeof bytes);
    bytes = (bytes ^ 0x3030303030303030) << (8 * (8 - count));
    bytes = (bytes * 10 + (bytes >> 8)) & 0x00FF00FF00FF00FF;
    bytes = (bytes * 100 + (bytes >> 16)) & 0x0000FFFF0000FFFF;
    n = static_cast<int32_t>((bytes * 10000 + (bytes >> 32)) & 0xFFFFFFFF);
  } else {
    for (int i = 0; i < count; ++i) n = n * 10 + (q[at + i] - '0');
  }
  return static_cast<int16_t>(negative ? -n : n);
}

// Whether five digits spell more than the five of `limit`.
bool BeyondLimit(const char* digits, const char* limit) {
  for (int i = 0; i < 5; ++i)
    if (digits[i] != limit[i]) return digits[i] > limit[i];
  return false;
}

// The commas of a record's numbers, from its first: where its third
// (gold) and seventh (total kills) numbers start, and whether there are
// eight of them.
struct Commas {
  explicit Commas(uint32_t commas) {
    for (int i = 0; i < 2; ++i) commas &= commas - 1;
    gold = std::countr_zero(commas) + 1;
    for (int i = 0; i < 4; ++i) commas &= commas - 1;
    totalKills = std::countr_zero(commas) + 1;
    commas &= commas - 1;
    eight = commas != 0 && (commas & (commas - 1)) == 0;
  }
  int gold, totalKills;
  bool eight;
};

// Whether the bytes before the line end at `q` hold eight numbers of the
// game's shape: each a comma, an optional minus and one to five digits,
// within 16 bits.
bool PlainNumbers(const char* q, uint32_t numbers, uint32_t commas, uint32_t digits,
                  uint32_t minus) {
  if ((commas | digits | minus) != numbers || (commas & 1) == 0) return false;
  const uint32_t afterComma = commas << 1;
  // After each comma a digit or a minus; a minus only there, and a digit
  // after it; a line end right after a comma is no number.
  if ((afterComma & ~(digits | minus)) != 0 || (minus & ~afterComma) != 0 ||
      ((minus << 1) & ~digits) != 0)
    return false;
  const uint32_t fiveDigits =
      digits & (digits >> 1) & (digits >> 2) & (digits >> 3) & (digits >> 4);
  if ((fiveDigits & (digits >> 5)) != 0) return false;
  for (uint32_t starts = fiveDigits; starts; starts &= starts - 1) {
    const int at = std::countr_zero(starts);
    if (BeyondLimit(q + at, ((minus >> (at - 1)) & 1) ? "32768" : "32767")) return false;
  }
  return true;
}

}  // namespace

const char* ReadPlainRanked(const char* p, const char* end, RankedView& record) {
  // Both windows, and the eight bytes a number is read from, lie before
  // `end`.
  if (end - p < 2 * kWindow + 8 || *p != '"') return nullptr;
  const Window name(p);
  const uint32_t quotes = name.Equal('"') & ~uint32_t{1};
  if (quotes == 0) return nullptr;
  const int close = std::countr_zero(quotes);
  // A name holds at least one byte, and no line end.
  if (close == 1 || (name.Equal('\r', '\n') & ((uint32_t{1} << close) - 1)) != 0) return nullptr;
  const char* const q = p + close + 1;
  const Window after(q);
  const uint32_t lineEnds = after.Equal('\r', '\n');
  if (lineEnds == 0) return nullptr;
  const int cr = std::countr_zero(lineEnds);
  if (q[cr] != '\r' || q[cr + 1] != '\n') return nullptr;
  const uint32_t numbers = (uint32_t{1} << cr) - 1;
  const uint32_t digits = after.Digits() & numbers, commaBits = after.Equal(',') & numbers;
  const Commas commas(commaBits);
  if (!commas.eight || !PlainNumbers(q, numbers, commaBits, digits, after.Equal('-') & numbers))
    return nullptr;
  record = {std::string_view(p + 1, static_cast<size_t>(close - 1)),
            PlainValue(q, commas.gold, digits), PlainValue(q, commas.totalKills, digits)};
  return q + cr + 2;
}
