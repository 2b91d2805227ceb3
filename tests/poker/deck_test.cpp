#include "poker/deck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "base/std_random.h"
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
  ShuffleDeck(deck, random);
  // Partners drawn only from the entries not yet visited would have left
  // the deck in order.
  Deck expected;
  std::iota(expected.begin() + 1, expected.end(), 1);
  expected[0] = 52;
  EXPECT_EQ(deck, expected);
  EXPECT_EQ(random.next, 52u);
  EXPECT_EQ(random.seeds, 0) << "a shuffle only draws";
}

TEST_F(DeckTest, ShuffleKeepsAFaultyDrawInsideTheDeck) {
  FillDeck(deck);
  random.draws = {1.0, -0.5};
  ShuffleDeck(deck, random);
  std::sort(deck.begin(), deck.end());
  Deck sorted;
  FillDeck(sorted);
  EXPECT_EQ(deck, sorted);
}

TEST_F(DeckTest, DealRefillsTheDeckAndLeavesTheHoldsAlone) {
  deck.fill(7);
  hand[3].holdFlag = -1;
  hand[3].heldCard = "Q\x04";
  DealHand(deck, hand, random, 4321.5);
  EXPECT_EQ(random.seeds, 1);
  EXPECT_EQ(random.lastSeed, 4321.5);
  EXPECT_EQ(Shown(hand), "K" + kD + "A" + kS + "2" + kS + "3" + kS + "4" + kS);
  EXPECT_EQ(deck[5], 5);
  EXPECT_EQ(hand[3].holdFlag, -1);
  EXPECT_EQ(hand[3].heldCard, "Q\x04");
}

TEST_F(DeckTest, DrawWithEveryCardHeldReshufflesUntilNoneIsOnTopThenRestoresAll) {
  DealHand(deck, hand, random, 1);  // K of diamonds, then ace to 4 of spades
  for (size_t i = 0; i < hand.size(); ++i) Hold(i);
  std::string dealt = Shown(hand);
  DrawCards(deck, hand, random);
  // Four further shuffles still show a held card; the fifth shows 47..51.
  EXPECT_EQ(random.next, 52u * (1 + 5));
  EXPECT_EQ(random.seeds, 1) << "only the deal seeds";
  EXPECT_EQ(deck[0], 47);
  EXPECT_EQ(Shown(hand), dealt);
}

TEST_F(DeckTest, DrawWithNothingHeldTakesTheFirstShuffle) {
  DealHand(deck, hand, random, 1);
  DrawCards(deck, hand, random);
  // Four of the new cards were dealt before; nothing keeps them out.
  EXPECT_EQ(random.next, 52u * 2);
  EXPECT_EQ(Shown(hand), "Q" + kD + "K" + kD + "A" + kS + "2" + kS + "3" + kS);
}

TEST_F(DeckTest, DrawFillsTheUnheldPositionsAndRestoresAHeldTen) {
  FillDeck(deck);
  hand[1].valueText = "7";
  hand[1].suitGlyph = kClubGlyph;
  hand[1].holdFlag = -1;
  hand[1].heldCard = std::string("10") + kHeartGlyph;
  DrawCards(deck, hand, random);
  EXPECT_EQ(random.next, 52u);
  EXPECT_EQ(Shown(hand), "K" + kD + "10" + kH + "2" + kS + "3" + kS + "4" + kS);
}

TEST_F(DeckTest, DrawNeverShowsAHeldCardTwice) {
  DealHand(deck, hand, random, 1);  // K of diamonds, then ace to 4 of spades
  Hold(0);
  Hold(2);
  DrawCards(deck, hand, random);
  // The shuffles that bring the king or the two back on top are refused.
  EXPECT_EQ(random.next, 52u * (1 + 5));
  EXPECT_EQ(Shown(hand), "K" + kD + "9" + kD + "2" + kS + "J" + kD + "Q" + kD);
}

// With the real generator: a seed stands for one deal and one draw, and the
// draw's reshuffles never repeat a shuffle.
TEST_F(DeckTest, ASeedDealsAndDrawsTheSameCardsEachTimeAndAnotherSeedOthers) {
  auto play = [this](double seed) {
    StdRandom real;
    for (HandPosition& p : hand) p = {};
    DealHand(deck, hand, real, seed);
    std::string dealt = Shown(hand);
    Hold(1);
    DrawCards(deck, hand, real);
    return dealt + "| " + Shown(hand);
  };
  std::string first = play(45000.25);
  EXPECT_EQ(play(45000.25), first);
  EXPECT_NE(play(45000.5), first);
  EXPECT_NE(play(7), first);
}

// A shuffle that leaves one of the top five cards where it is would leave
// it there at every repeat: reseeding each reshuffle with the same number
// (a clock that has not moved) would then never end a draw with every card
// held. The draw goes on drawing instead, and ends.
TEST_F(DeckTest, ADrawWithEveryCardHeldEndsWhereOneShuffleRepeatedWouldNot) {
  auto keepsATopCard = [](double seed) {
    Deck once;
    FillDeck(once);
    StdRandom real;
    real.Seed(seed);
    ShuffleDeck(once, real);
    for (int16_t at = 0; at < 5; ++at)
      if (once[at] == at + 1) return true;
    return false;
  };
  double seed = 1;
  while (!keepsATopCard(seed)) ++seed;
  StdRandom real;
  DealHand(deck, hand, real, seed);
  for (size_t i = 0; i < hand.size(); ++i) Hold(i);
  std::string dealt = Shown(hand);
  Deck dealtDeck = deck;
  DrawCards(deck, hand, real);
  EXPECT_EQ(Shown(hand), dealt);
  for (int at = 0; at < 5; ++at)
    EXPECT_EQ(std::count(deck.begin(), deck.begin() + 5, dealtDeck[at]), 0) << "seed " << seed;
}
