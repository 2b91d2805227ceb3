#include "poker/hand_ranking.h"

#include <algorithm>
#include <functional>

namespace {

constexpr int kCards = 5;

// The working values of one evaluation, all zero when it starts. A face
// card's text is its single byte ('A', 'J', 'Q', 'K'); 0 stands for empty.
struct Workings {
  std::array<int16_t, kCards> numberValue{};
  std::array<char, kCards> faceText{};
  std::array<int16_t, kCards> numberPair{};
  std::array<char, kCards> facePair{};
  std::array<int16_t, kCards> runValues{};
  int16_t numberPairCount = 0;
  int16_t facePairCount = 0;
  int16_t numberTrips = 0;
  char faceTrips = 0;
  bool numberTwoPair = false;
  bool faceTwoPair = false;
  bool isRun = false;
  bool isFlush = false;
  bool flushRunPaid = false;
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
    int16_t x = NumericValue(hand[i].valueText);
    if (x != 0)
      w.numberValue[i] = x;
    else
      w.faceText[i] = hand[i].valueText.empty() ? 0 : hand[i].valueText[0];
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
    if (w.numberValue[i] > 0) w.runValues[next++] = w.numberValue[i];
  for (int i = 0; i < kCards; ++i) {
    if (w.faceText[i] == 0) continue;
    int16_t value = FaceRunValue(w.faceText[i]);
    if (value != 0) w.runValues[next++] = value;
  }
  SortDescending(w.runValues);
  w.isRun = true;
  for (int i = kCards - 1; i >= 1; --i) {
    if (w.runValues[i - 1] - w.runValues[i] > 1) {
      w.isRun = false;
      break;
    }
  }
}

bool IsFlush(const PokerHand& hand) {
  return std::all_of(hand.begin() + 1, hand.end(),
                     [&](const HandPosition& p) { return p.suitGlyph == hand[0].suitGlyph; });
}

// Every rule is tested on its own and appends its multiplier in turn.
PayMultipliers Multipliers(Workings& w) {
  PayMultipliers pay;
  if (w.faceTwoPair || w.numberTwoPair) pay.Append(2);
  if (w.numberTrips > 0 || w.faceTrips != 0) pay.Append(5);
  if (w.numberPairCount == 1 && w.faceTrips != 0) pay.Append(10);
  if (w.facePairCount == 1 && w.numberTrips > 0) pay.Append(10);
  if (w.numberPairCount == 1 && w.facePairCount == 1) pay.Append(2);
  if (w.facePairCount == 1 && w.numberPairCount == 0) pay.Append(1);
  if (w.isFlush) {
    if (w.isRun) {
      pay.Append(w.runValues[0] == 14 ? 50 : 20);
      w.flushRunPaid = true;
    } else {
      pay.Append(7);
    }
  }
  if (!w.flushRunPaid && w.isRun) pay.Append(4);
  return pay;
}

}  // namespace

void SortDescending(std::span<int16_t> values) {
  std::sort(values.begin(), values.end(), std::greater<>());
}

PayMultipliers EvaluateHand(const PokerHand& hand) {
  Workings w;
  Split(hand, w);
  MarkPairs(w.numberValue, w.numberPair);
  MarkPairs(w.faceText, w.facePair);
  CountGroups(w.numberPair, w.numberPairCount, w.numberTrips, w.numberTwoPair);
  CountGroups(w.facePair, w.facePairCount, w.faceTrips, w.faceTwoPair);
  TestRun(w);
  w.isFlush = IsFlush(hand);
  return Multipliers(w);
}
