// SANDREAVERS: an arena door game. With no arguments it plays locally in
// the terminal.
#include <unistd.h>

#include <cstdio>

#include "door/door.h"
#include "door/door_end.h"
#include "door/signals.h"
#include "door/std_random.h"
#include "door/system_clock.h"
#include "door/terminal_console.h"
#include "game/game.h"
#include "game/startup.h"

// Returns 2 when the start is refused, the status carried by DoorEnd when the call ends that way,
// and 0 when PlayCall simply returns.
int main(int argc, char** argv) {
  if (argc > 1) {
    std::fprintf(stderr, "%s: drop files are not read yet; run it without arguments\n", argv[0]);
    return 2;
  }
  // Both ends are checked, because the console is built on the two descriptors.
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "%s: local play needs a terminal\n", argv[0]);
    return 2;
  }
  InstallSignalHandlers();
  SystemClock clock;
  StdRandom random;
  int status = 0;
  std::string message;
  {
    TerminalConsole console(STDIN_FILENO, STDOUT_FILENO);
    Door door(console, clock);
    Game game(door, random);
    game.dataDir = std::filesystem::current_path();
    try {
      StartDoor(game);
      PlayCall(game);
    } catch (const DoorEnd& end) {
      status = end.status;
      message = end.message;
    }
  }
  // Printed only after the block above has destroyed the game, the door and the console, in that
  // order.
  if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
  return status;
}
