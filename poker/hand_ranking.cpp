#include "poker/hand_ranking.h"

#include <algorithm>
#include <functional>

namespace {

constexpr int kCards = 5;

// The working values of one evaluation, all zero when it starts. A face
// card's text is its single byte ('A', 'J', 'Q', 'K'); 0 stands for empty.
struct Workings {
  std::array<int16_t, kCards> NumberValue{};
  std::array<char, kCards> FaceText{};
  std::array<int16_t, kCards> NumberPair{};
  std::array<char, kCards> FacePair{};
  std::array<int16_t, kCards> RunValues{};
  int16_t NumberPairCount = 0;
  int16_t FacePairCount = 0;
  int16_t NumberTrips = 0;
  char FaceTrips = 0;
  bool NumberTwoPair = false;
  bool FaceTwoPair = false;
  bool IsRun = false;
  bool IsFlush = false;
  bool FlushRunPaid = false;
};

// The number a value text starts with: 2 to 10 for the number cards, 0 for
// the faces.
int16_t NumericValue(const std::string& text) {
  int16_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = static_cast<int16_t>(value * 10 + (c - '0'));
  }
  return value;
}

int16_t FaceRunValue(char face) {
  switch (face) {
    case 'J':
      return 11;
    case 'Q':
      return 12;
    case 'K':
      return 13;
    case 'A':
      return 14;
    default:
      return 0;
  }
}

void Split(const PokerHand& hand, Workings& w) {
  for (int i = 0; i < kCards; ++i) {
    int16_t x = NumericValue(hand[i].ValueText);
    if (x != 0)
      w.NumberValue[i] = x;
    else
      w.FaceText[i] = hand[i].ValueText.empty() ? 0 : hand[i].ValueText[0];
  }
}

// Marks every card that has an equal card further right: of k equal cards
// the first k - 1 positions are marked.
template <typename T>
void MarkPairs(const std::array<T, kCards>& values, std::array<T, kCards>& pairs) {
  for (int i = 0; i < kCards; ++i) {
    if (values[i] == 0) continue;
    for (int j = i + 1; j < kCards; ++j)
      if (values[j] == values[i]) pairs[i] = values[i];
  }
}

// Counts the marks; a later mark equal to the first makes three of a kind,
// a different one two pair.
template <typename T>
void CountGroups(const std::array<T, kCards>& pairs, int16_t& count, T& trips, bool& twoPair) {
  int first = 0;
  for (int i = 0; i < kCards; ++i) {
    if (pairs[i] == 0) continue;
    if (++count == 1)
      first = i;
    else if (pairs[i] == pairs[first])
      trips = pairs[i];
    else
      twoPair = true;
  }
}

// Number cards first, then the faces, each into the first free entry; then
// largest first. Equal neighbours do not break a run, only a gap does; the
// ace counts high only.
void TestRun(Workings& w) {
  int next = 0;
  for (int i = 0; i < kCards; ++i)
    if (w.NumberValue[i] > 0) w.RunValues[next++] = w.NumberValue[i];
  for (int i = 0; i < kCards; ++i) {
    if (w.FaceText[i] == 0) continue;
    int16_t value = FaceRunValue(w.FaceText[i]);
    if (value != 0) w.RunValues[next++] = value;
  }
  SortDescending(w.RunValues);
  w.IsRun = true;
  for (int i = kCards - 1; i >= 1; --i) {
    if (w.RunValues[i - 1] - w.RunValues[i] > 1) {
      w.IsRun = false;
      break;
    }
  }
}

bool IsFlush(const PokerHand& hand) {
  return std::all_of(hand.begin() + 1, hand.end(),
                     [&](const HandPosition& p) { return p.SuitGlyph == hand[0].SuitGlyph; });
}

// Every rule is tested on its own and appends its multiplier in turn.
PayMultipliers Multipliers(Workings& w) {
  PayMultipliers pay;
  if (w.FaceTwoPair || w.NumberTwoPair) pay.Append(2);
  if (w.NumberTrips > 0 || w.FaceTrips != 0) pay.Append(5);
  if (w.NumberPairCount == 1 && w.FaceTrips != 0) pay.Append(10);
  if (w.FacePairCount == 1 && w.NumberTrips > 0) pay.Append(10);
  if (w.NumberPairCount == 1 && w.FacePairCount == 1) pay.Append(2);
  if (w.FacePairCount == 1 && w.NumberPairCount == 0) pay.Append(1);
  if (w.IsFlush) {
    if (w.IsRun) {
      pay.Append(w.RunValues[0] == 14 ? 50 : 20);
      w.FlushRunPaid = true;
    } else {
      pay.Append(7);
    }
  }
  if (!w.FlushRunPaid && w.IsRun) pay.Append(4);
  return pay;
}

}  // namespace

void SortDescending(std::span<int16_t> values) {
  std::sort(values.begin(), values.end(), std::greater<>());
}

PayMultipliers EvaluateHand(const PokerHand& hand) {
  Workings w;
  Split(hand, w);
  MarkPairs(w.NumberValue, w.NumberPair);
  MarkPairs(w.FaceText, w.FacePair);
  CountGroups(w.NumberPair, w.NumberPairCount, w.NumberTrips, w.NumberTwoPair);
  CountGroups(w.FacePair, w.FacePairCount, w.FaceTrips, w.FaceTwoPair);
  TestRun(w);
  w.IsFlush = IsFlush(hand);
  return Multipliers(w);
}
