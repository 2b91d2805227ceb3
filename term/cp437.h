#pragma once
// Code page 437, every one of its 256 glyphs, as UTF-8.
#include <string>
#include <string_view>

// The UTF-8 form of one CP437 byte shown as a glyph (bytes 0-31 and 127
// are the PC's picture characters: smileys, card suits, arrows).
std::string_view Cp437Glyph(unsigned char byte);
// One character of the Basic Multilingual Plane as UTF-8.
std::string Utf8Of(char32_t c);
// Text in CP437 as UTF-8, every byte as its glyph.
std::string Cp437ToUtf8(std::string_view text);
