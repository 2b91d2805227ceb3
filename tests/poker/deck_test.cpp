#include "poker/deck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "support/fakes.h"

namespace {

struct DeckTest : testing::Test {
  std::string Shown(const PokerHand& hand) {
    std::string shown;
    for (const HandPosition& p : hand) shown += p.valueText + p.suitGlyph + ' ';
    return shown;
  }
  void Hold(size_t i) {
    hand[i].holdFlag = -1;
    hand[i].heldCard = hand[i].valueText + hand[i].suitGlyph;
  }

  FakeClock clock;
  // Every draw 0: each entry in turn swaps with the top one, so a shuffle
  // moves the bottom card to the top and every other card down one.
  ScriptedRandom random{{0.0}};
  Deck deck{};
  PokerHand hand;
};

const std::string kS = std::string(1, kSpadeGlyph) + ' ';
const std::string kH = std::string(1, kHeartGlyph) + ' ';
const std::string kD = std::string(1, kDiamondGlyph) + ' ';

}  // namespace

TEST_F(DeckTest, ShuffleSwapsEveryEntryWithAPartnerFromTheWholeDeck) {
  FillDeck(deck);
  ShuffleDeck(deck, random, clock);
  // Partners drawn only from the entries not yet visited would have left
  // the deck in order.
  Deck expected;
  std::iota(expected.begin() + 1, expected.end(), 1);
  expected[0] = 52;
  EXPECT_EQ(deck, expected);
  EXPECT_EQ(random.seeds, 1);
}

TEST_F(DeckTest, ShuffleKeepsAFaultyDrawInsideTheDeck) {
  FillDeck(deck);
  random.draws = {1.0, -0.5};
  ShuffleDeck(deck, random, clock);
  std::sort(deck.begin(), deck.end());
  Deck sorted;
  FillDeck(sorted);
  EXPECT_EQ(deck, sorted);
}

TEST_F(DeckTest, DealRefillsTheDeckAndLeavesTheHoldsAlone) {
  deck.fill(7);
  hand[3].holdFlag = -1;
  hand[3].heldCard = "Q\x04";
  DealHand(deck, hand, random, clock);
  EXPECT_EQ(Shown(hand), "K" + kD + "A" + kS + "2" + kS + "3" + kS + "4" + kS);
  EXPECT_EQ(deck[5], 5);
  EXPECT_EQ(hand[3].holdFlag, -1);
  EXPECT_EQ(hand[3].heldCard, "Q\x04");
}

TEST_F(DeckTest, DrawWithEveryCardHeldReshufflesUntilNoneIsOnTopThenRestoresAll) {
  DealHand(deck, hand, random, clock);  // K of diamonds, then ace to 4 of spades
  for (size_t i = 0; i < hand.size(); ++i) Hold(i);
  std::string dealt = Shown(hand);
  DrawCards(deck, hand, random, clock);
  // Four further shuffles still show a held card; the fifth shows 47..51.
  EXPECT_EQ(random.seeds, 1 + 5);
  EXPECT_EQ(deck[0], 47);
  EXPECT_EQ(Shown(hand), dealt);
}

TEST_F(DeckTest, DrawWithNothingHeldTakesTheFirstShuffle) {
  DealHand(deck, hand, random, clock);
  DrawCards(deck, hand, random, clock);
  // Four of the new cards were dealt before; nothing keeps them out.
  EXPECT_EQ(random.seeds, 2);
  EXPECT_EQ(Shown(hand), "Q" + kD + "K" + kD + "A" + kS + "2" + kS + "3" + kS);
}

TEST_F(DeckTest, DrawFillsTheUnheldPositionsAndRestoresAHeldTen) {
  FillDeck(deck);
  hand[1].valueText = "7";
  hand[1].suitGlyph = kClubGlyph;
  hand[1].holdFlag = -1;
  hand[1].heldCard = std::string("10") + kHeartGlyph;
  DrawCards(deck, hand, random, clock);
  EXPECT_EQ(random.seeds, 1);
  EXPECT_EQ(Shown(hand), "K" + kD + "10" + kH + "2" + kS + "3" + kS + "4" + kS);
}

TEST_F(DeckTest, DrawNeverShowsAHeldCardTwice) {
  DealHand(deck, hand, random, clock);  // K of diamonds, then ace to 4 of spades
  Hold(0);
  Hold(2);
  DrawCards(deck, hand, random, clock);
  // The shuffles that bring the king or the two back on top are refused.
  EXPECT_EQ(random.seeds, 1 + 5);
  EXPECT_EQ(Shown(hand), "K" + kD + "9" + kD + "2" + kS + "J" + kD + "Q" + kD);
}
