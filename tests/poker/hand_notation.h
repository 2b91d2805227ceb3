#pragma once
// Hands written as in a card table: "AS KS QS JS 10S", value then suit
// letter S, C, H or D.
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "poker/cards.h"

// The card number of one written card such as "10H" or "KS"; a misspelt
// card stops the test.
inline int16_t CardNumber(std::string_view written) {
  constexpr std::string_view kValues[] = {"A", "2", "3",  "4", "5", "6", "7",
                                          "8", "9", "10", "J", "Q", "K"};
  constexpr std::string_view kSuits = "SCHD";
  std::string_view value = written.substr(0, written.size() - 1);
  int v = 0;
  while (v < 13 && kValues[v] != value) ++v;
  size_t suit = written.empty() ? std::string_view::npos : kSuits.find(written.back());
  if (v == 13 || suit == std::string_view::npos) throw std::invalid_argument(std::string(written));
  return static_cast<int16_t>(suit * 13 + v + 1);
}

inline PokerHand WrittenHand(const std::string& written) {
  PokerHand hand;
  std::istringstream cards(written);
  std::string card;
  for (HandPosition& position : hand) {
    cards >> card;
    PutFace(position, CardNumber(card));
  }
  return hand;
}
