// Prints the main screen as a new caller sees it, drawn by the game's own
// cell screen, as text for the README:
//   build-test/screen_picture > picture.txt
#include "support/screen_picture.h"

#include <cstdio>

int main() {
  std::fputs(PictureText(CallerMainScreen("Blade")).c_str(), stdout);
  return 0;
}
