#pragma once
// What every whole-call test starts from: a scratch game directory, and the
// answers a caller gives the start-up screens.
#include <filesystem>
#include <string_view>

// A new directory under /tmp holding copies of data/.
std::filesystem::path MakeGameDirectory();

// The key that moves the start-up screens on, given the output seen since
// the last answer: no instructions, yes to the warning, any key otherwise.
const char* StartUpAnswer(std::string_view fresh);
