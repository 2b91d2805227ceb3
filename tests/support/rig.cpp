/*
 * Joins a door and a game to a fake console, clock and line. The session must be set before the
 * start, which copies it into the game. The door owns the line it opens; the rig keeps a bare
 * pointer to it for typing and for timing.
 */
#include "support/rig.h"

#include <unistd.h>

#include "app/startup.h"
#include "door/door_end.h"
#include "support/game_directory.h"

namespace fs = std::filesystem;

Rig::Rig(bool remote) : remote_(remote) {
  dir = MakeGameDirectory();
  if (remote) session.portText = "1";
  Door::LinkOpener opener = [this](int) {
    auto fake = std::make_unique<FakeLink>(clock);
    link = fake.get();
    if (onLinkOpen) onLinkOpen(*link);
    return fake;
  };
  door = std::make_unique<Door>(console, clock, opener, &shell);
  // A wait on the keyboard and the line ends as the next key, byte or
  // hang-up comes, as poll does.
  clock.nextEvent = [this] {
    std::optional<microseconds> next = console.NextKey();
    // The earlier event wins: a key due at 5 and a byte at 3 give 3; with neither, the result is
    // empty.
    if (auto line = link ? link->NextEvent() : std::nullopt; line && (!next || *line < *next))
      next = line;
    return next;
  };
  game = std::make_unique<Game>(*door, random);
  game->dataDir = dir;
}

Rig::~Rig() {
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

void Rig::Start() {
  game->session = session;
  StartDoor(*game);
}

int Rig::Play(const std::function<void(Game&)>& body) {
  try {
    body(*game);
    door->FlushOutput();
    return -1;
  } catch (const DoorEnd& end) {
    // The call's end arrives as an exception thrown through `body`.
    return end.status;
  }
}

int Rig::PlayWholeCall() {
  return Play([](Game& g) { PlayCall(g); });
}

void Rig::Keys(std::string_view keys, microseconds after) {
  if (remote_)
    link->Type(keys, after);
  else
    console.Type(keys, after);
}

std::string Sent(Rig& rig) {
  rig.door->FlushOutput();
  return rig.Caller().sent;
}

int Count(std::string_view text, std::string_view part) {
  int n = 0;
  // Stepping by one counts overlaps: "aa" stands twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}
