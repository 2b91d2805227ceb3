#pragma once
// Every one of the 2,598,960 five-card hands, each shown with its cards in
// ascending card-number order.
#include <cstdint>

#include "poker/cards.h"

inline constexpr long kAllHands = 2'598'960;

// Calls visit(hand, cards) for every hand; cards holds its five numbers.
template <typename Visit>
void ForEachHand(Visit&& visit) {
  std::array<HandPosition, 53> faces;
  for (int16_t n = 1; n <= 52; ++n) PutFace(faces[n], n);
  PokerHand hand;
  std::array<int16_t, 5> cards;
  for (cards[0] = 1; cards[0] <= 48; ++cards[0]) {
    hand[0] = faces[cards[0]];
    for (cards[1] = cards[0] + 1; cards[1] <= 49; ++cards[1]) {
      hand[1] = faces[cards[1]];
      for (cards[2] = cards[1] + 1; cards[2] <= 50; ++cards[2]) {
        hand[2] = faces[cards[2]];
        for (cards[3] = cards[2] + 1; cards[3] <= 51; ++cards[3]) {
          hand[3] = faces[cards[3]];
          for (cards[4] = cards[3] + 1; cards[4] <= 52; ++cards[4]) {
            hand[4] = faces[cards[4]];
            visit(static_cast<const PokerHand&>(hand),
                  static_cast<const std::array<int16_t, 5>&>(cards));
          }
        }
      }
    }
  }
}
