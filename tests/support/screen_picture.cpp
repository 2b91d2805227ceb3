#include "support/screen_picture.h"

#include "door/cp437.h"
#include "support/game_directory.h"
#include "support/rig.h"

namespace {

// The caller's terminal: every byte the door sent, drawn afresh.
CellScreen CallersView(FakeLink& link) {
  CellScreen screen;
  screen.Write(link.sent);
  return screen;
}

}  // namespace

CellScreen CallerMainScreen(std::string_view caller) {
  Rig rig(true);
  rig.session.userName = std::string(caller);
  rig.Start();
  CellScreen shown;
  size_t answered = 0;
  bool done = false;
  // Each time the door waits with something new on the caller's screen,
  // the caller answers it, until the main menu's key line is up.
  rig.clock.onWait = [&](microseconds) {
    rig.door->FlushOutput();
    std::string_view fresh = std::string_view(rig.Caller().sent).substr(answered);
    if (done || fresh.empty()) return;
    answered = rig.Caller().sent.size();
    if (fresh.find("uit to BBS") != std::string_view::npos) {
      shown = CallersView(rig.Caller());
      done = true;
      rig.Caller().DropCarrier();
      return;
    }
    rig.Keys(StartUpAnswer(fresh));
  };
  rig.PlayWholeCall();
  rig.clock.onWait = nullptr;
  return shown;
}

std::string PictureText(const CellScreen& screen, int rows) {
  std::string text;
  for (int row = 1; row <= rows; ++row) {
    std::string line = screen.RowText(row);
    line.erase(line.find_last_not_of(' ') + 1);
    text += Cp437ToUtf8(line) + "\n";
  }
  return text;
}
