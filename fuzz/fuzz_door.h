#pragma once
// A door as the game starts it, on fakes: the local screen, a clock that
// jumps when the door waits and, for a remote call, the link the test gives.
#include <memory>

#include "door/door.h"
#include "door/screen_console.h"
#include "game/door_tables.h"
#include "support/fakes.h"

struct FuzzDoor {
  // Local when `link` is null, else a call on port 1 over it.
  explicit FuzzDoor(std::unique_ptr<Link> link = nullptr) {
    DoorSession session;
    if (link) session.portText = "1";
    door = std::make_unique<Door>(console, clock, [&link](int) { return std::move(link); });
    door->DoorStart(BuildDoorMessages(MakeColours(session.ansiText), session), BuildDoorSettings());
  }
  FakeClock clock;
  ScreenConsole console;
  std::unique_ptr<Door> door;
};
