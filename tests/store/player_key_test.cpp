// How a warrior is keyed by its home, and how ranked lists name it.
#include "store/player_key.h"

#include <gtest/gtest.h>

#include "store/game_data.h"
#include "store/ranking.h"

TEST(PlayerKey, EachHomeItsOwnNamesAndNoNameReachesAnother) {
  struct Case {
    std::string_view tag, name, key;
  } cases[] = {
      {"", "Bob", "Bob"},
      {"a", "Bob", "[a]Bob"},
      {"dune", "[b]Bob", "[dune][b]Bob"},  // a name that looks like a key stays in its home
      {"", "[b]Bob", "(b]Bob"},            // a plain name never takes the key form
      {"", "[", "("},
      {"", "Bob [x]", "Bob [x]"},
  };
  for (const Case& c : cases) {
    std::string key = PlayerKey(c.tag, c.name);
    EXPECT_EQ(key, c.key) << c.tag << " " << c.name;
    EXPECT_EQ(SplitPlayerKey(key).tag, c.tag) << key;
    EXPECT_EQ(ShownName(key), c.tag.empty() ? key : std::string(c.name)) << key;
  }
  EXPECT_FALSE(SameName(PlayerKey("a", "Bob"), PlayerKey("b", "Bob")));
  EXPECT_FALSE(SameName(PlayerKey("", "[b]Bob"), PlayerKey("b", "Bob")));
  EXPECT_TRUE(SameHome("[Dune]Bob", "[dune]Ann"));
  EXPECT_FALSE(SameHome("Bob", "[a]Bob"));
  // What a hand-edited file may hold is read as a plain name.
  EXPECT_EQ(SplitPlayerKey("[no good]Bob").tag, "");
  EXPECT_EQ(SplitPlayerKey("[toolongtag]Bob").tag, "");
}

TEST(PlayerKey, TagsAreShortWordsWithoutBrackets) {
  for (std::string_view tag : {"a", "dune", "Dune_2-x", "12345678"})
    EXPECT_TRUE(ValidTag(tag)) << tag;
  for (std::string_view tag : {"", "123456789", "a]b", "a b", "a=b", "a/b", "\x1b[", "\xc3\xa9"})
    EXPECT_FALSE(ValidTag(tag)) << tag;
}

TEST(RankPlayers, NamesTheHomeOnlyWhenSeveralHavePlayed) {
  auto goldNames = [](const std::string& file) {
    std::vector<std::string> names;
    for (const Place& place : RankPlayers(GameData(file)).gold)
      if (!place.name.empty()) names.push_back(place.name);
    return names;
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(goldNames("\"[a]Bob\",0,0,300,20,20,0,0,0\r\n\"[A]Ann\",0,0,200,20,20,0,0,0\r\n"),
            (Names{"Bob", "Ann"}));
  EXPECT_EQ(goldNames("\"[a]Bob\",0,0,300,20,20,0,0,0\r\n\"[b]Bob\",0,0,200,20,20,0,0,0\r\n"
                      "\"Cy\",0,0,100,20,20,0,0,0\r\n"),
            (Names{"Bob@a", "Bob@b", "Cy"}));
  // Cut to fit the 23 columns before the value.
  std::string long_name(30, 'x');
  EXPECT_EQ(goldNames("\"[dune]" + long_name +
                      "\",0,0,3,20,20,0,0,0\r\n\"[direct]Al\",0,0,2,20,20,0,0,0\r\n"),
            (Names{std::string(18, 'x') + "@dune", "Al@direct"}));
}
