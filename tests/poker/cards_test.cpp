/*
 * Pins down how a card number turns into a name, a corner text and a suit glyph. Numbers run 1 to
 * 52 in blocks of thirteen: spades, clubs, hearts, diamonds. The written notation used by other
 * tests must give the same numbers, or their hands would hold other cards.
 */
#include "poker/cards.h"

#include <gtest/gtest.h>

#include "poker/hand_notation.h"

TEST(CardName, NamesEverySuitAndValue) {
  struct Case {
    int16_t n;
    const char* name;
  };
  const Case cases[] = {
      {1, "ACE of Spades"},
      {10, "10 of Spades"},
      {13, "King of Spades"},
      {14, "ACE of Clubs"},
      {24, "Jack of Clubs"},
      {33, "7 of Hearts"},
      {51, "Queen of Diamonds"},
      {52, "King of Diamonds"},
      {53, "joker"},
      {0, ""},
      {-13, "joker"},
  };
  for (const Case& c : cases) EXPECT_EQ(CardName(c.n), c.name) << c.n;
}

TEST(CardFace, ReadsValueAndGlyphOffTheName) {
  // 36 is 2 * 13 + 10, the ten of hearts, the one value with two characters.
  CardFaceText ten = CardFace(36);
  EXPECT_EQ(ten.valueText, "10");
  EXPECT_EQ(ten.suitGlyph, kHeartGlyph);
  CardFaceText ace = CardFace(40);
  EXPECT_EQ(ace.valueText, "A");
  EXPECT_EQ(ace.suitGlyph, kDiamondGlyph);
  EXPECT_EQ(CardFace(24).valueText, "J");
  EXPECT_EQ(CardFace(24).suitGlyph, kClubGlyph);
  EXPECT_EQ(CardFace(13).suitGlyph, kSpadeGlyph);
}

TEST(CardFace, JokerKeepsThePositionsGlyph) {
  EXPECT_FALSE(CardFace(53).suitGlyph.has_value());
  HandPosition position;
  PutFace(position, 27);
  // The joker brings no glyph, so the heart from card 27 stays.
  PutFace(position, 53);
  EXPECT_EQ(position.valueText, "j");
  EXPECT_EQ(position.suitGlyph, kHeartGlyph);
}

TEST(HandNotation, WritesCardsAsTheirNumbers) {
  EXPECT_EQ(CardNumber("AS"), 1);
  EXPECT_EQ(CardNumber("JC"), 24);
  EXPECT_EQ(CardNumber("10H"), 36);
  EXPECT_EQ(CardNumber("KD"), 52);
}
