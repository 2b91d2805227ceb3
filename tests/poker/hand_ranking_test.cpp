/*
 * Checks the list of pay multipliers a five-card hand earns, and the descending sort of five
 * values. Hands are written as text, turned into positions and evaluated, and the multipliers are
 * compared in the order they were added.
 */
#include "poker/hand_ranking.h"

#include <gtest/gtest.h>

#include <vector>

#include "poker/hand_notation.h"

namespace {

// Copies the multipliers into a vector so that hands with none, one or several compare against
// plain lists; a losing hand gives an empty one.
std::vector<int16_t> Pay(const PokerHand& hand) {
  PayMultipliers pay = EvaluateHand(hand);
  return {pay.begin(), pay.end()};
}

}  // namespace

TEST(EvaluateHand, PaysTheHandTable) {
  struct Case {
    const char* hand;
    std::vector<int16_t> pay;
  };
  // Card order counts: sevens before threes give 2 and 5, threes before sevens only 2.
  const Case cases[] = {
      {"AS KS QS JS 10S", {50}},   {"KS QS JS 10S 9S", {20}},     {"9S 10S JS QS KS", {20}},
      {"AS 2S 3S 4S 5S", {7}},     {"2S 3S 4S 5S 7S", {7}},       {"2H 3C 4D 5S 6H", {4}},
      {"10H JC QD KS AH", {4}},    {"AH 2C 3D 4S 5H", {}},        {"JH JC 3D 4S 9H", {1}},
      {"AH AC 3D 4S 9H", {1}},     {"2H 2C 9D 4S KH", {}},        {"10H 10C 4D 4S 9H", {2}},
      {"KH KC QD QS 9H", {2}},     {"KH KC 3D 3S 9H", {2}},       {"KH KC KD 4S 9H", {5}},
      {"7H 7C 7D 4S KH", {5}},     {"KH KC KD KS 9H", {5}},       {"2H 2C 2D 2S AH", {5}},
      {"AH AC AD AS KH", {5, 4}},  {"5H 5C 5D 5S 4H", {5, 4}},    {"7H 7C 7D KS KH", {5, 10}},
      {"KS 7H KH 7C 7D", {5, 10}}, {"JS JH 7C 7D 7H", {5, 10}},   {"7H 7C 7D 3S 3H", {2, 5}},
      {"3S 3H 7H 7C 7D", {2}},     {"KH KC KD QS QH", {2, 5, 4}}, {"QS QH KH KC KD", {2, 4}},
      {"9H 9C 8D 7S 6H", {4}},     {"KH KC QD JS 10H", {1, 4}},
  };
  for (const Case& c : cases) EXPECT_EQ(Pay(WrittenHand(c.hand)), c.pay) << c.hand;
}

TEST(SortDescending, PutsTheLargestFirst) {
  std::array<int16_t, 5> values = {3, 14, 0, 7, 7};
  SortDescending(values);
  EXPECT_EQ(values, (std::array<int16_t, 5>{14, 7, 7, 3, 0}));
}
