#include "term/key_reader.h"

#include <gtest/gtest.h>

#include "support/fakes.h"

// A paste of a quarter of a megabyte, cursor keys among its letters, comes
// out key by key in the order typed, on either side, and nothing is left.
TEST(KeyReader, ALongPasteIsReadKeyByKeyInOrder) {
  const std::string piece = "ab\x1b[Ac";
  const int pieces = 50'000;
  std::string paste;
  for (int i = 0; i < pieces; ++i) paste += piece;
  for (EscapeKey escape : {EscapeKey::kAlt, EscapeKey::kEscape}) {
    FakeClock clock;
    KeyReader reader(clock, escape);
    reader.Feed(paste.substr(0, paste.size() / 3));
    reader.Feed(paste.substr(paste.size() / 3));
    int wrong = 0;
    for (int i = 0; i < pieces; ++i)
      for (const std::string& expected :
           {std::string("a"), std::string("b"), ScanKeyText(scan::kUp), std::string("c")}) {
        std::optional<DecodedKey> key = reader.Next();
        if (!key || key->text != expected) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(reader.Empty());
    EXPECT_FALSE(reader.Next());
    EXPECT_EQ(reader.TimeToDecide(), std::nullopt);
  }
}
