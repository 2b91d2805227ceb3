/*
 * Builds a card's name from its number, then reads the value and suit symbol back out of that
 * name. The faces therefore depend on the wording here: a changed value word or suit suffix can
 * also change what a hand position shows.
 */
#include "poker/cards.h"

#include <string_view>

namespace {

// Indexed by (n - 1) / 13, so the order must follow the numbering of the suits.
constexpr std::array<std::string_view, 4> kSuitSuffixes = {" of Spades", " of Clubs", " of Hearts",
                                                           " of Diamonds"};

struct SuitWord {
  std::string_view word;
  char glyph;
};
// Searched in this order.
constexpr std::array<SuitWord, 4> kSuitWords = {{{"Spades", kSpadeGlyph},
                                                 {"Clubs", kClubGlyph},
                                                 {"Hearts", kHeartGlyph},
                                                 {"Diamonds", kDiamondGlyph}}};

std::string ValueWord(int v) {
  if (v == 0) return "ACE";
  if (v >= 1 && v <= 9) return std::to_string(v + 1);
  if (v == 10) return "Jack";
  if (v == 11) return "Queen";
  if (v == 12) return "King";
  return {};
}

}  // namespace

std::string CardName(int16_t n) {
  // Division and remainder truncate toward zero, so 0 and the few numbers
  // just below it still fall in the first suit with a value below the ace.
  int suit = (n - 1) / 13;
  if (suit < 0 || suit > 3) return "joker";
  // Card 36 gives suit 35 / 13 = 2 and value 35 % 13 = 9, hence "10 of Hearts".
  std::string value = ValueWord((n - 1) % 13);
  if (value.empty()) return {};
  return value.append(kSuitSuffixes[suit]);
}

CardFaceText CardFace(int16_t n) {
  std::string name = CardName(n);
  CardFaceText face;
  for (const SuitWord& suit : kSuitWords) {
    if (name.find(suit.word) != std::string::npos) {
      face.suitGlyph = suit.glyph;
      break;
    }
  }
  // Ten is the one value shown with two characters; "Queen of Diamonds" shows just "Q".
  bool ten = name.find("10") != std::string::npos;
  face.valueText = name.substr(0, ten ? 2 : 1);
  return face;
}

void PutFace(HandPosition& position, int16_t n) {
  CardFaceText face = CardFace(n);
  position.valueText = std::move(face.valueText);
  if (face.suitGlyph) position.suitGlyph = *face.suitGlyph;
}
