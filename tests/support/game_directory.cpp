#include "support/game_directory.h"

#include <unistd.h>

namespace fs = std::filesystem;

fs::path MakeGameDirectory() {
  char pattern[] = "/tmp/sandreavers-game-XXXXXX";
  fs::path dir = mkdtemp(pattern);
  for (const auto& entry : fs::directory_iterator(SANDREAVERS_DATA_DIR))
    fs::copy(entry.path(), dir / entry.path().filename());
  return dir;
}

const char* StartUpAnswer(std::string_view fresh) {
  if (fresh.find("instructions (Y/N)") != std::string_view::npos) return "n";
  if (fresh.find("(Y/N)") != std::string_view::npos) return "y";
  return " ";
}
