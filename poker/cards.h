#pragma once
// Card numbers 1..52, their names and the faces a hand position shows.
// Spades are 1..13, clubs 14..26, hearts 27..39, diamonds 40..52; within a
// suit the ace comes first and the king last. There is no joker.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

// The suit symbols of code page 437.
inline constexpr char kSpadeGlyph = 6;
inline constexpr char kClubGlyph = 5;
inline constexpr char kHeartGlyph = 3;
inline constexpr char kDiamondGlyph = 4;

// One of the five places of a hand, known only by the texts it shows.
struct HandPosition {
  std::string valueText;  // "A", "2" .. "10", "J", "Q", "K"
  char suitGlyph = 0;
  int16_t holdFlag = 0;  // -1 while the caller holds the card
  std::string heldCard;  // valueText and suitGlyph while held, else empty
};

// Position 0 is the leftmost card on the screen.
using PokerHand = std::array<HandPosition, 5>;

// "ACE of Spades", "7 of Hearts", "Queen of Diamonds"; "joker" for a number
// outside every suit and an empty name below 1.
std::string CardName(int16_t n);

struct CardFaceText {
  std::string valueText;
  std::optional<char> suitGlyph;  // none when the name holds no suit
};
// The face read off the card's name.
CardFaceText CardFace(int16_t n);
// Shows card n at a position; the glyph stays when the name holds no suit.
void PutFace(HandPosition& position, int16_t n);
