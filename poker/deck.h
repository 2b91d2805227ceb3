#pragma once
// The machine's one deck: filling, shuffling, dealing a hand and replacing
// the cards the caller did not hold.
#include <array>
#include <cstdint>

#include "base/random.h"
#include "poker/cards.h"

// Card numbers; the dealt cards are the top five, entries 0..4.
using Deck = std::array<int16_t, 52>;

// Entry i holds card i + 1.
void FillDeck(Deck& deck);
// Swaps every entry in turn with a partner drawn from the whole deck.
void ShuffleDeck(Deck& deck, Random& random);
// A fresh deck, shuffled by the generator seeded with `seed`; its top five
// cards shown at the five positions. Hold flags and held cards are left
// alone.
void DealHand(Deck& deck, PokerHand& hand, Random& random, double seed);
// Reshuffles the deck as it stands until none of its top five cards is a
// held card, shows those five at the unheld positions and restores the
// held ones from their held texts. The reshuffles go on drawing where the
// deal left the generator, never reseeding it: a seed used again would
// repeat one shuffle, which can leave a held card on top for ever.
void DrawCards(Deck& deck, PokerHand& hand, Random& random);
