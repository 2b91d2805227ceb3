#pragma once
// A whole door and game on fakes: scripted keys from the sysop and the
// caller, a clock that jumps when the door waits, a cell screen to read, and
// a scratch game directory holding copies of data/.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "door/door.h"
#include "game/game.h"
#include "support/fakes.h"

class Rig {
 public:
  // remote: the call comes over a FakeLink (port 1) instead of local mode.
  explicit Rig(bool remote = false);
  ~Rig();

  // Starts the door with the game's tables and `session` (set it first).
  void Start();
  // Runs `body` until it returns or the call ends; returns the exit status,
  // or -1 when the body returned without ending the call.
  int Play(const std::function<void(Game&)>& body);
  // Plays the whole call from start-up to its end; returns the exit status.
  int PlayWholeCall();

  CellScreen& Screen() { return console.screen; }
  std::string Text(int row, int col, int length) { return Screen().Text(row, col, length); }
  uint8_t AttrAt(int row, int col) { return Screen().At(row, col).attr; }
  std::filesystem::path File(const char* name) const { return dir / name; }
  // The remote caller's line (null in local mode or before Start).
  FakeLink& Caller() { return *link; }
  // Keys for the game, from the caller when remote, else from the sysop.
  // Screens that flush input before their key wait (the main menu does)
  // discard keys already due, as they discard a caller's typed-ahead keys:
  // schedule such keys a moment later (rig.Keys("q", 1s)).
  void Keys(std::string_view keys, microseconds after = 0us);

  FakeClock clock;
  ScriptedConsole console{clock};
  ScriptedRandom random;
  RecordingShell shell;
  DoorSession session;
  std::filesystem::path dir;
  FakeLink* link = nullptr;  // owned by the door
  // Sets up the caller's line as the door opens it (before it sends a byte).
  std::function<void(FakeLink&)> onLinkOpen;
  std::unique_ptr<Door> door;
  std::unique_ptr<Game> game;

 private:
  bool remote_;
};

// Everything the remote caller has been sent so far.
std::string Sent(Rig& rig);
// How many times `part` stands in `text`, overlaps counted.
int Count(std::string_view text, std::string_view part);
