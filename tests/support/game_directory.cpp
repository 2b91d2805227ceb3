/*
 * Copies the game's data into a scratch directory, and picks the key that moves a start-up screen
 * on.
 */
#include "support/game_directory.h"

#include "support/scratch_directory.h"

namespace fs = std::filesystem;

fs::path MakeGameDirectory() {
  fs::path dir = MakeScratchDirectory("game");
  for (const auto& entry : fs::directory_iterator(SANDREAVERS_DATA_DIR))
    fs::copy(entry.path(), dir / entry.path().filename());
  return dir;
}

const char* StartUpAnswer(std::string_view fresh) {
  // Asked first, because this prompt also contains "(Y/N)" and would otherwise be answered "y".
  if (fresh.find("instructions (Y/N)") != std::string_view::npos) return "n";
  if (fresh.find("(Y/N)") != std::string_view::npos) return "y";
  return " ";
}
