#include "poker/deck.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace {

void ShowTopFive(const Deck& deck, PokerHand& hand) {
  for (size_t i = 0; i < hand.size(); ++i) PutFace(hand[i], deck[i]);
}

// True when a shown card equals one of the held texts; an empty held text
// matches nothing.
bool ShowsHeldCard(const PokerHand& hand) {
  for (const HandPosition& shown : hand) {
    std::string card = shown.valueText + shown.suitGlyph;
    for (const HandPosition& held : hand)
      if (!held.heldCard.empty() && held.heldCard == card) return true;
  }
  return false;
}

// A held text is the value (one or two bytes) followed by the glyph.
void RestoreHeld(HandPosition& position) {
  const std::string& held = position.heldCard;
  if (held.empty()) return;
  position.suitGlyph = held.back();
  position.valueText = held.substr(0, held.size() == 2 ? 1 : 2);
}

}  // namespace

void FillDeck(Deck& deck) {
  for (size_t i = 0; i < deck.size(); ++i) deck[i] = static_cast<int16_t>(i + 1);
}

void ShuffleDeck(Deck& deck, Random& random) {
  const double size = static_cast<double>(deck.size());
  for (size_t i = 0; i < deck.size(); ++i) {
    // A draw lies in [0, 1); the bounds keep a faulty one inside the deck.
    double j = std::clamp(std::floor(random.Next() * size), 0.0, size - 1);
    std::swap(deck[i], deck[static_cast<size_t>(j)]);
  }
}

void DealHand(Deck& deck, PokerHand& hand, Random& random, double seed) {
  FillDeck(deck);
  random.Seed(seed);
  ShuffleDeck(deck, random);
  ShowTopFive(deck, hand);
}

void DrawCards(Deck& deck, PokerHand& hand, Random& random) {
  do {
    ShuffleDeck(deck, random);
    ShowTopFive(deck, hand);
  } while (ShowsHeldCard(hand));
  for (HandPosition& position : hand)
    if (position.holdFlag != 0) RestoreHeld(position);
}
