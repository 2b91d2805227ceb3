/*
 * Reads the league's list of members and writes single lines of it. ParseLeagueConfig takes the
 * first line that is neither blank nor a comment as the league's name and hands each later one to
 * ParseMember; the first mistake throws, so no partial list is returned.
 */
#include "league/league_config.h"

#include "league/league_text.h"

namespace {

LeagueMember ParseMember(std::string_view line) {
  auto [tag, rest] = SplitWord(line);
  // A BBS name may hold blanks, so the key is cut off at the last one: in `The Northern Keep KEY`
  // the first three words are the name.
  const size_t lastBlank = rest.rfind(' ');
  // Checked first, as the later messages quote the tag.
  if (!ValidLeagueTag(tag))
    throw LeagueError("the tag \"" + std::string(tag) + "\" is not 1 to 8 letters and digits");
  if (lastBlank == std::string_view::npos)
    throw LeagueError("a member line is a tag, a BBS name and a key");
  const std::string_view bbs = rest.substr(0, lastBlank);
  auto key = PublicKeyFromHex(rest.substr(lastBlank + 1));
  if (!ShowableText(bbs, kLongestLeagueName))
    throw LeagueError("the BBS name of " + std::string(tag) +
                      " is empty, too long or holds control bytes");
  if (!key) throw LeagueError("the key of " + std::string(tag) + " is not 64 hex digits");
  return {std::string(tag), std::string(bbs), *key};
}

}  // namespace

const LeagueMember* LeagueConfig::Find(std::string_view tag) const {
  for (const LeagueMember& member : members)
    if (member.tag == tag) return &member;
  return nullptr;
}

bool ValidLeagueTag(std::string_view tag) {
  if (tag.empty() || tag.size() > kLongestLeagueTag) return false;
  // Tags also become directory and packet file names, so slashes, dots and dashes must stay out.
  for (char c : tag)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

LeagueConfig ParseLeagueConfig(std::string_view text) {
  LeagueConfig config;
  bool named = false;
  size_t number = 0;
  for (std::string_view line : TextLines(text)) {
    // Counts blank and comment lines too, so the number in a message matches the line in the file.
    ++number;
    if (line.empty() || line.front() == '#') continue;
    try {
      if (!named) {
        if (!ShowableText(line, kLongestLeagueName))
          throw LeagueError("the league's name is too long or holds control bytes");
        config.name = line;
        named = true;
        continue;
      }
      LeagueMember member = ParseMember(line);
      // Find compares exactly, so NORTH and north are two members.
      if (config.Find(member.tag)) throw LeagueError("the tag " + member.tag + " stands twice");
      config.members.push_back(std::move(member));
    } catch (const LeagueError& error) {
      throw LeagueError("line " + std::to_string(number) + ": " + error.what());
    }
  }
  if (!named) throw LeagueError("no league name on its first line");
  return config;
}

std::string MemberLine(const LeagueMember& member) {
  return member.tag + " " + member.bbs + " " + PublicKeyHex(member.key);
}
