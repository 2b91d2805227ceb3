#pragma once
// Code page 437, every one of its 256 glyphs, as UTF-8.
#include <optional>
#include <string>
#include <string_view>

// The UTF-8 form of one CP437 byte shown as a glyph (bytes 0-31 and 127
// are the PC's picture characters: smileys, card suits, arrows).
std::string_view Cp437Glyph(unsigned char byte);
// One character of the Basic Multilingual Plane as UTF-8.
std::string Utf8Of(char32_t c);
// Text in CP437 as UTF-8, every byte as its glyph.
std::string Cp437ToUtf8(std::string_view text);
// Text in UTF-8 as CP437: each character as the byte whose glyph it is, and
// '?' for one CP437 cannot show. Nothing when the text is not well-formed
// UTF-8 (a stray or missing continuation byte, an overlong form, a
// surrogate, a code point past U+10FFFF).
std::optional<std::string> Utf8ToCp437(std::string_view text);
