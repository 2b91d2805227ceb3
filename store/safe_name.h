#pragma once
// A caller's name as it may be stored: GAME.DAT keeps names in double
// quotes, one record a line, so a name must hold neither.
#include <string>
#include <string_view>

// A double quote becomes an apostrophe, control bytes (and DEL) are
// dropped, blanks at either end are trimmed; an ordinary name is untouched.
// A name left empty becomes "Unknown".
std::string SafeName(std::string_view raw);
