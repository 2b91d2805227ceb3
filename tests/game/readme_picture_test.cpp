// The README's picture of the main screen is the one the game draws.
#include <gtest/gtest.h>

#include <fstream>

#include "support/screen_picture.h"

TEST(ReadmePicture, IsTheMainScreenTheCallerSees) {
  std::ifstream in(std::string(SANDREAVERS_SOURCE_DIR) + "/README.md", std::ios::binary);
  std::string readme{std::istreambuf_iterator<char>(in), {}};
  const std::string start = "<!-- main screen: build-test/screen_picture -->\n```text\n";
  const std::string end = "```\n<!-- end of the main screen -->";
  size_t from = readme.find(start), to = readme.find(end);
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  from += start.size();
  std::string picture = PictureText(CallerMainScreen("Blade"));
  EXPECT_NE(picture.find("(F)ight, (D)octor"), std::string::npos) << picture;
  EXPECT_EQ(readme.substr(from, to - from), picture)
      << "redraw it: build-test/screen_picture, between the README's markers";
}
