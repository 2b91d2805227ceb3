// Prints the main screen as a new caller sees it, drawn by the game's own
// cell screen: as text, or with --svg as an image in the PC's colours.
//   build-test/screen_picture          the README's text picture
//   build-test/screen_picture --svg    doc/main-screen.svg
#include "support/screen_picture.h"

#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
  CellScreen screen = CallerMainScreen("Blade");
  bool svg = argc > 1 && std::string_view(argv[1]) == "--svg";
  std::fputs((svg ? PictureSvg(screen) : PictureText(screen)).c_str(), stdout);
  return 0;
}
