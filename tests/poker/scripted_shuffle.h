#pragma once
// Random draws that make the machine's shuffle deal chosen cards.
#include <sstream>
#include <string>
#include <vector>

#include "poker/deck.h"
#include "poker/hand_notation.h"

// Draws for one shuffle of `deck` that bring the written cards to its top
// five entries and leave every other entry where it is; `deck` is moved on
// as the shuffle will move it.
inline std::vector<double> DrawsForTop(Deck& deck, const std::string& written) {
  std::vector<double> draws;
  std::istringstream cards(written);
  std::string card;
  for (size_t i = 0; i < deck.size(); ++i) {
    size_t j = i;
    if (i < 5) {
      cards >> card;
      while (deck[j] != CardNumber(card)) ++j;
    }
    std::swap(deck[i], deck[j]);
    draws.push_back((static_cast<double>(j) + 0.5) / static_cast<double>(deck.size()));
  }
  return draws;
}

// Draws for a deal of `dealt` followed by a draw whose shuffle puts
// `drawn` on top (the held positions keep their cards whatever it shows).
inline std::vector<double> DrawsForHand(const std::string& dealt, const std::string& drawn) {
  Deck deck;
  FillDeck(deck);
  std::vector<double> draws = DrawsForTop(deck, dealt);
  std::vector<double> more = DrawsForTop(deck, drawn);
  draws.insert(draws.end(), more.begin(), more.end());
  return draws;
}
