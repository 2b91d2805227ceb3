// The README's pictures of the main screen are the ones the game draws.
#include <gtest/gtest.h>

#include <fstream>

#include "support/screen_picture.h"

namespace {
// A file that cannot be opened reads as an empty string, so the test below stops at its first
// ASSERT_NE instead of failing here.
std::string SourceFile(const char* name) {
  std::ifstream in(std::string(SANDREAVERS_SOURCE_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
}  // namespace

TEST(ReadmePicture, IsTheMainScreenTheCallerSees) {
  std::string readme = SourceFile("README.md");
  const std::string start = "<!-- main screen: build-test/screen_picture -->\n```text\n";
  const std::string end = "```\n<!-- end of the main screen -->";
  size_t from = readme.find(start), to = readme.find(end);
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  // The start marker ends with the newline after ```text, so the slice from here up to the closing
  // fence is the picture alone, including its own last newline.
  from += start.size();
  CellScreen screen = CallerMainScreen("Blade");
  std::string picture = PictureText(screen);
  // Checks the drawn picture itself first, because two blank or broken pictures would still
  // compare equal below.
  EXPECT_NE(picture.find("(F)ight, (D)octor"), std::string::npos) << picture;
  EXPECT_EQ(readme.substr(from, to - from), picture)
      << "redraw it: build-test/screen_picture, between the README's markers";
  EXPECT_NE(readme.find("](doc/main-screen.svg)"), std::string::npos);
  EXPECT_EQ(SourceFile("doc/main-screen.svg"), PictureSvg(screen))
      << "redraw it: build-test/screen_picture --svg > doc/main-screen.svg";
}
