#pragma once
// What every whole-call test starts from: a scratch game directory, and the
// answers a caller gives the start-up screens.
#include <filesystem>
#include <string_view>

// A new directory under /tmp holding copies of data/.
std::filesystem::path MakeGameDirectory();

// The start-up screens up to the main menu, in order: a text each shows by
// the time it waits for its key, and the key that answers it (yes to the
// warning, no instructions, any key at the greeting; none at the menu).
struct StartUpScreen {
  std::string_view shows;
  std::string_view answer;
};
inline constexpr StartUpScreen kStartUpScreens[] = {
    {"(Y/N)", "y"}, {"instructions (Y/N)", "n"}, {"Welcome", " "}, {"uit to BBS", ""}};

// The key that moves the start-up screens on, given the output seen since
// the last answer: no instructions, yes to the warning, any key otherwise.
const char* StartUpAnswer(std::string_view fresh);
