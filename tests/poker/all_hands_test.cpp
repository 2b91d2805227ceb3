// The rules' consequences, checked on every five-card hand against a
// description of the hand by its groups of equal values.
#include "poker/all_hands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "poker/hand_ranking.h"

namespace {

// A card's value with the ace high: 2 .. 14.
int RankOf(int16_t n) {
  int v = (n - 1) % 13;
  return v == 0 ? 14 : v + 1;
}

bool IsFaceRank(int rank) {
  return rank >= 11;
}

enum class Kind { kNoGroup, kOnePair, kTwoPair, kThree, kFullHouse, kFour };

struct Shape {
  Kind kind = Kind::kNoGroup;
  int groupRank = 0;  // of the largest group of equal values
  int otherRank = 0;  // of the pair in a full house, the odd card of a four
  bool flush = false;
  bool run = false;  // no gap above 1 between neighbours, the ace high only
  int topRank = 0;
};

Shape ShapeOf(const std::array<int16_t, 5>& cards) {
  Shape s;
  std::array<int, 15> counts{};
  bool sameSuit = true;
  for (int16_t n : cards) {
    ++counts[RankOf(n)];
    sameSuit = sameSuit && (n - 1) / 13 == (cards[0] - 1) / 13;
  }
  s.flush = sameSuit;
  int pairs = 0, threes = 0, low = 0, high = 0;
  for (int rank = 2; rank <= 14; ++rank) {
    int count = counts[rank];
    if (count == 0) continue;
    if (low == 0) low = rank;
    high = rank;
    if (count == 4) s.groupRank = rank, s.kind = Kind::kFour;
    if (count == 3) s.groupRank = rank, ++threes;
    if (count == 2) s.otherRank = rank, ++pairs;
  }
  // With equal values allowed, the values form a run when every value from
  // the lowest to the highest is present.
  s.run = true;
  for (int rank = low; rank <= high; ++rank) s.run = s.run && counts[rank] > 0;
  s.topRank = high;
  if (s.kind == Kind::kFour) {
    for (int rank = 2; rank <= 14; ++rank)
      if (counts[rank] == 1) s.otherRank = rank;
  } else if (threes && pairs) {
    s.kind = Kind::kFullHouse;
  } else if (threes) {
    s.kind = Kind::kThree;
  } else if (pairs == 2) {
    s.kind = Kind::kTwoPair;
  } else if (pairs == 1) {
    s.kind = Kind::kOnePair;
    s.groupRank = s.otherRank;
  }
  return s;
}

struct Pay {
  std::array<int16_t, 8> values{};
  size_t size = 0;
  void Append(int16_t m) { values[size++] = m; }
  bool operator==(const Pay&) const = default;
};

// What the rules' consequences say a hand of this shape pays; false when
// they leave the order of its multipliers to the positions of its cards.
bool ExpectedPay(const Shape& s, Pay& pay) {
  switch (s.kind) {
    case Kind::kNoGroup:
      if (s.flush && s.run) return pay.Append(s.topRank == 14 ? 50 : 20), true;
      if (s.flush) pay.Append(7);
      break;
    case Kind::kOnePair:
      // Only jacks or better pay; a pair of number cards pays nothing.
      if (IsFaceRank(s.groupRank)) pay.Append(1);
      break;
    case Kind::kTwoPair:
      pay.Append(2);
      break;
    case Kind::kThree:
      pay.Append(5);
      break;
    case Kind::kFour:
      // No multiplier of its own: the three-of-a-kind 5, and the run's 4
      // when the odd card's value is next to theirs.
      pay.Append(5);
      if (std::abs(s.groupRank - s.otherRank) == 1) pay.Append(4);
      return true;
    case Kind::kFullHouse:
      if (IsFaceRank(s.groupRank) == IsFaceRank(s.otherRank)) return false;
      pay.Append(5);
      pay.Append(10);
      break;
  }
  if (s.run) pay.Append(4);
  return true;
}

// A full house of number cards only or of face cards only: two pair always
// pays first and the mixed full house's 10 never.
bool PlausibleSameKindFullHouse(const Pay& pay) {
  auto end = pay.values.begin() + pay.size;
  return pay.size > 0 && pay.values[0] == 2 && std::find(pay.values.begin(), end, 10) == end;
}

}  // namespace

TEST(EvaluateHand, EveryHandPaysWhatItsShapeSays) {
  long hands = 0, mismatches = 0, royal = 0, straightFlush = 0;
  std::string firstMismatch;
  ForEachHand([&](const PokerHand& hand, const std::array<int16_t, 5>& cards) {
    ++hands;
    Pay pay;
    for (int16_t m : EvaluateHand(hand)) pay.Append(m);
    royal += pay.size == 1 && pay.values[0] == 50;
    straightFlush += pay.size == 1 && pay.values[0] == 20;
    Pay expected;
    bool ok =
        ExpectedPay(ShapeOf(cards), expected) ? pay == expected : PlausibleSameKindFullHouse(pay);
    if (!ok && mismatches++ == 0)
      for (const HandPosition& p : hand) firstMismatch += p.valueText + p.suitGlyph + ' ';
  });
  EXPECT_EQ(hands, kAllHands);
  EXPECT_EQ(mismatches, 0) << "first: " << firstMismatch;
  EXPECT_EQ(royal, 4);
  EXPECT_EQ(straightFlush, 32);  // king-high down to six-high; the ace plays high only
}
