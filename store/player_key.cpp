/*
 * Builds stored names and takes them apart again. SameHome, ShownName and RankedName all rest on
 * SplitPlayerKey, whose parts are views into the text given, so that text must outlive them.
 */
#include "store/player_key.h"

#include <algorithm>

#include "base/text.h"

bool ValidTag(std::string_view tag) {
  return !tag.empty() && tag.size() <= kLongestTag &&
         std::all_of(tag.begin(), tag.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_';
         });
}

std::string PlayerKey(std::string_view tag, std::string_view name) {
  if (!tag.empty()) return "[" + std::string(tag) + "]" + std::string(name);
  std::string plain(name);
  // "[al]Bo" becomes "(al]Bo", which SplitPlayerKey then reads as a plain name.
  if (!plain.empty() && plain[0] == '[') plain[0] = '(';
  return plain;
}

KeyParts SplitPlayerKey(std::string_view stored) {
  size_t first = stored.find_first_not_of(' ');
  if (first == std::string_view::npos || stored[first] != '[') return {{}, stored};
  size_t close = stored.find(']', first);
  // Brackets left open or holding no valid tag, as in "[]Bo", make the whole text a plain name.
  if (close == std::string_view::npos || !ValidTag(stored.substr(first + 1, close - first - 1)))
    return {{}, stored};
  return {stored.substr(first + 1, close - first - 1), stored.substr(close + 1)};
}

std::string ShownName(std::string_view stored) {
  return std::string(SplitPlayerKey(stored).name);
}

bool SameHome(std::string_view a, std::string_view b) {
  std::string_view x = SplitPlayerKey(a).tag, y = SplitPlayerKey(b).tag;
  // Two plain names both have empty tags, which compare equal, so they share a home.
  return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                    [](char p, char q) { return LowerAscii(p) == LowerAscii(q); });
}

std::string RankedName(std::string_view stored, bool severalHomes, size_t width) {
  KeyParts parts = SplitPlayerKey(stored);
  if (!severalHomes) return std::string(parts.name);
  if (parts.tag.empty()) return std::string(stored);
  // For width 20 and tag "direct", 13 bytes are left for the name; the test keeps the unsigned
  // subtraction from wrapping.
  size_t room = width > parts.tag.size() + 1 ? width - parts.tag.size() - 1 : 0;
  return std::string(parts.name.substr(0, room)) + "@" + std::string(parts.tag);
}
