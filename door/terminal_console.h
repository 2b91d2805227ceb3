#pragma once
// The sysop's console on a real terminal: the cell screen drawn onto it in
// raw mode (CP437 shown as UTF-8, only changed cells redrawn, coded as the
// caller's are) and its keys
// decoded into key texts. The terminal is restored however the door ends.
// Its writes never wait: while the terminal has not taken what it was sent,
// nothing more is queued nor tried (an idle door's status line ticks on),
// and once it takes more it gets what changed since its last picture.
#include <termios.h>

#include <array>
#include <optional>
#include <string>

#include "base/clock.h"
#include "door/console.h"
#include "door/sysop_keyboard.h"
#include "term/terminal_coding.h"

class TerminalConsole : public Console {
 public:
  // The clock tells a lone ESC from an Alt key or a sequence.
  TerminalConsole(int inFd, int outFd, Clock& clock);
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;
  // Installs handlers for the signals of a crash that give the terminal a
  // console has taken back its normal modes before the program dies.
  static void RestoreTerminalOnCrash();

  CellScreen& Screen() override { return screen_; }
  const LocalKey* PeekKey() override;
  LocalKey TakeKey() override;
  void Present() override;
  // The keyboard is read after every wait that did not find it idle, and
  // otherwise at every this many peeks since: a screen is a hundred texts,
  // and each peeks at the keys.
  static constexpr int kPeeksBetweenLooks = 256;
  pollfd InputPoll() override {
    lookAgain_ = true;
    return {eof_ ? -1 : in_, POLLIN, 0};
  }
  void InputPolled(const pollfd& polled) override {
    if (polled.revents != 0) return;
    lookAgain_ = false;  // the wait looked, and nothing was there
    peeksSinceLook_ = 0;
  }
  pollfd OutputPoll() override { return {raw_ && !pending_.empty() ? out_ : -1, POLLOUT, 0}; }
  std::optional<std::chrono::microseconds> TimeToKey() override { return keyboard_.TimeToKey(); }
  void SetCursorVisible(bool visible) override;
  void Tone() override;
  void ReleaseTerminal() override;
  void ReclaimTerminal() override;
  // The whole picture again at the next Present: a terminal that was
  // resized may have lost or moved what it showed.
  void Redraw();
  bool HasTerminal() const override { return true; }

 private:
  // Raw mode is set: the screen, modes and full redraw that go with it.
  void TakeOver();
  void ReadAvailable();
  // Queues `bytes` and hands over what the terminal takes now.
  void Write(std::string_view bytes);
  void Flush();
  // After a refused write: whether the terminal takes output again.
  bool Drained();
  // Normal modes, then `last`, and the terminal's own settings and flags.
  void LetGo(std::string_view last);
  void RestoreOutputFlags();

  int in_, out_;
  int outFlags_ = -1;             // the output's flags as found; -1: not changed
  std::string pending_;           // sent to the terminal but not yet taken
  bool refused_ = false;          // the last write found the terminal full
  std::optional<termios> saved_;  // the terminal's own settings
  bool raw_ = false;
  bool eof_ = false;
  bool lookAgain_ = true;  // a wait may have ended for the keyboard's sake
  int peeksSinceLook_ = 0;
  bool cursorVisible_ = true;
  bool cursorShown_ = true;  // as the terminal was last told
  CellScreen screen_;
  std::array<KnownRow, CellScreen::kRows> shown_{};  // as last sent to the terminal
  TerminalCoding coding_{TerminalStyle{.brightAsBold = false, .utf8 = true, .eraseLines = false}};
  SysopKeyboard keyboard_;
};
