/*
 * Pins down how DecodeKey turns the front of a byte buffer into one key: its text, whether Alt was
 * held, and how many bytes it used up. An empty result means more bytes are needed, unless the
 * second argument says no more will come. The third argument decides whether ESC before a plain
 * key means Alt or stands alone.
 */
#include "term/key_decoder.h"

#include <gtest/gtest.h>

TEST(DecodeKey, TurnsSequencesIntoPcScanCodes) {
  struct Case {
    std::string bytes;
    int code;
  } cases[] = {
      {"\x1b[A", 72},   {"\x1b[B", 80},    {"\x1b[D", 75},  {"\x1b[C", 77},  {"\x1bOA", 72},
      {"\x1b[H", 71},   {"\x1b[F", 79},    {"\x1b[1~", 71}, {"\x1b[4~", 79}, {"\x1bOP", 59},
      {"\x1b[15~", 63}, {"\x1b[1;5C", 77}, {"\x1b[[A", 59},
  };
  for (const Case& c : cases) {
    // Under kAlt too, ESC before [ or O has to start a sequence, not become Alt with that
    // character.
    for (EscapeKey escape : {EscapeKey::kAlt, EscapeKey::kEscape}) {
      auto key = DecodeKey(c.bytes, false, escape);
      ASSERT_TRUE(key) << c.bytes.substr(1);
      EXPECT_EQ(key->text, ScanKeyText(c.code)) << c.bytes.substr(1);
      EXPECT_FALSE(key->alt);
      EXPECT_EQ(key->length, c.bytes.size());
    }
  }
}

TEST(DecodeKey, EscapeThenAKeyIsAltOnlyOnTheSysopsKeyboard) {
  struct Case {
    char key;
    int code;
  } cases[] = {{'r', 19}, {'X', 45}, {'h', 35}, {'j', 36}, {'c', 46}, {'-', 130}, {'=', 131}};
  for (const Case& c : cases) {
    std::string bytes = {'\x1b', c.key};
    auto alt = DecodeKey(bytes, false, EscapeKey::kAlt);
    EXPECT_EQ(alt->text, ScanKeyText(c.code));
    EXPECT_TRUE(alt->alt);
    // Only the ESC is consumed, so the letter after it stays in the buffer as the next key.
    auto caller = DecodeKey(bytes, false, EscapeKey::kEscape);
    EXPECT_EQ(caller->text, "\x1b") << "a caller's ESC stays Escape";
    EXPECT_EQ(caller->length, 1u);
  }
}

TEST(DecodeKey, WaitsForTheRestOfASequenceUntilToldItIsComplete) {
  for (std::string partial : {"\x1b", "\x1b[", "\x1b[1", "\x1bO"})
    EXPECT_FALSE(DecodeKey(partial, false, EscapeKey::kEscape)) << partial.substr(1);
  auto lone = DecodeKey("\x1b", true, EscapeKey::kEscape);
  EXPECT_EQ(lone->text, "\x1b");
  // Length 1 leaves the [ behind to be read as a key of its own.
  auto unfinished = DecodeKey("\x1b[", true, EscapeKey::kEscape);
  EXPECT_EQ(unfinished->text, "\x1b");
  EXPECT_EQ(unfinished->length, 1u);
}

TEST(DecodeKey, PlainBytesAndUnknownSequences) {
  EXPECT_EQ(DecodeKey("q", false, EscapeKey::kAlt)->text, "q");
  EXPECT_EQ(DecodeKey("\x7f", false, EscapeKey::kAlt)->text, "\b");
  // ESC [ 9 9 z makes the 5 bytes; the q after them is not part of the sequence.
  auto unknown = DecodeKey("\x1b[99zq", false, EscapeKey::kEscape);
  EXPECT_EQ(unknown->text, "") << "swallowed, so its letters select nothing";
  EXPECT_EQ(unknown->length, 5u);
}

// A sequence that never ends (a flood of parameters) is not waited for nor
// held: past the longest sequence any key has, it is a sequence of no key.
TEST(DecodeKey, AnEndlessSequenceEndsAtTheLongestAKeyHas) {
  for (EscapeKey escape : {EscapeKey::kEscape, EscapeKey::kAlt}) {
    // The 16 bytes taken below are ESC, [ and 14 of the digits.
    std::string flood = "\x1b[" + std::string(100000, '1');
    auto key = DecodeKey(flood, false, escape);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->text, "");
    EXPECT_EQ(key->length, 16u);
  }
  // The 5 after the semicolon changes nothing: 0x3f is 63, the code ESC [15~ gives. The explicit
  // length 2 keeps the leading NUL from ending the string.
  EXPECT_EQ(DecodeKey("\x1b[15;5~", false, EscapeKey::kEscape)->text, std::string("\0\x3f", 2))
      << "the longest real keys still decode";
}
