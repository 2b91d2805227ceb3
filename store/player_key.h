#pragma once
// The name a warrior is stored under in GAME.DAT and USER.LST. Calls from
// several linked BBSes, and callers with accounts of the server's own, play
// in one game directory, and each keeps its players apart: a warrior of a
// tagged home is stored as "[tag]Name". A plain name (a BBS's own door, or
// a server with one BBS) is stored as it is, save that it never starts with
// "[", so no caller can name a warrior of another home: a leading "[" of a
// plain name becomes "(". Tags hold no "]", so a key's tag ends at its first.
#include <string>
#include <string_view>

// The home of callers who come straight to the server with an account.
inline constexpr std::string_view kDirectTag = "direct";
// A tag is 1 to this many letters, digits, "-" or "_".
inline constexpr size_t kLongestTag = 8;

bool ValidTag(std::string_view tag);

// The key of the warrior `name` (already made safe and proper-cased) of
// the home `tag`; an empty tag is the plain namespace.
std::string PlayerKey(std::string_view tag, std::string_view name);

struct KeyParts {
  std::string_view tag;  // empty for a plain name
  std::string_view name;
};
KeyParts SplitPlayerKey(std::string_view stored);

// The warrior's name as the caller sees it, without its home.
std::string ShownName(std::string_view stored);

// Whether two stored names come from one home (letter case of a tag does
// not count, as it does not for a name).
bool SameHome(std::string_view a, std::string_view b);

// A name in a ranked list: as stored when one home plays; with several, a
// tagged warrior as "Name@tag", its name cut so the whole fits in `width`.
std::string RankedName(std::string_view stored, bool severalHomes, size_t width);
