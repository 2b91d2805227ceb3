#pragma once
// Output for a caller on an ordinary UTF-8 terminal instead of a BBS client.
#include <string>
#include <string_view>

// Every CP437 glyph as UTF-8; the controls a BBS client acts on pass
// unchanged, and a form feed becomes clear-screen-and-home.
std::string Cp437ForUtf8Caller(std::string_view text);
