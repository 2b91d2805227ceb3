#pragma once
// The door: everything between the game and the outside. Output to the
// caller and the local screen with its status line, keys from both sides,
// the caller's time limit, the inactivity time-out, carrier, the sysop's
// keys, and the end of the call. Game code reaches the outside only here.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "door/console.h"
#include "door/door_config.h"
#include "door/shell.h"
#include "link/link.h"
#include "term/ansi_splitter.h"
#include "term/caller_encoder.h"
#include "term/key_reader.h"

class Door {
 public:
  // Opens the caller's link when the call is not local; throws LinkError
  // with the device and the reason when it cannot.
  using LinkOpener = std::function<std::unique_ptr<Link>(int port)>;

  Door(Console& console, Clock& clock, LinkOpener openLink = {}, Shell* shell = nullptr);
  ~Door();

  // Start-up: copies the tables, starts the caller's clock, opens the link.
  void DoorStart(const DoorMessages& messages, const DoorSettings& settings);

  // Output.
  void DoorPrint(std::string_view text);
  void DoorPrintRaw(std::string_view text);
  void DoorPrintLine(std::string_view text);
  void DoorNewLines(int n);
  void DoorClearScreen();
  void DoorLocate(int row, int col);
  void DoorBox(int top, int left, int bottom, int right, int style);
  void DoorSendRemote(std::string_view text);
  void DoorBell();
  void DoorBackspaces(int n);
  std::string CenterText(std::string_view text) const;
  void LocalWrite(std::string_view text);
  void DoorDrawStatusLine();
  void DoorClearStatusLine();
  void DoorStatusMessage(std::string_view text);

  // Input.
  std::string DoorGetKey();
  std::string DoorPollKey();
  bool DoorKeyWaiting();
  void DoorWaitForKey();
  void DoorFlushInput();
  // Reads an edited line; a negative maxLength turns on upper-casing and is
  // made positive in the caller's variable.
  void DoorInputLine(std::string_view prompt, std::string_view fieldColour, std::string& result,
                     int& maxLength);

  // Time keeping.
  void DoorTimeTick();
  int DoorMinutesLeft();
  int64_t BiosTicks();
  void DelayTicks(int n);
  // Hands pending output to the caller, then waits `duration` (the strike
  // bar's steps): keys that arrive meanwhile stay queued.
  void DoorPause(std::chrono::microseconds duration);

  // Sysop keys, carrier and the end of the call. `carrierFresh`: the
  // carrier was seen a moment ago and need not be asked for again.
  void DoorSysopKeys(bool carrierFresh = false);
  [[noreturn]] void DoorExit();
  void DoorHangUp();
  [[noreturn]] void DoorLostCarrier();
  [[noreturn]] void DoorTimeExpired();
  [[noreturn]] void DoorFatal(std::string_view message, std::string_view detail = {});
  // A line for the sysop's record of the call, told once the call is over
  // wherever the sysop sees it and the caller does not.
  void NoteForSysop(std::string_view line);

  // Chat and shell (the sysop's Alt-C and Alt-J).
  void DoorPauseClock();
  void DoorResumeClock();
  void DoorChat();
  void DoorShell();

  // Hands collected output to the link (also done before every wait).
  // Unless `settleAlone`, a hand-over that would carry only the caller's
  // cursor move or colours leaves them for the next one.
  void FlushOutput(bool settleAlone = true);
  // Texts handed to the link so far, each DoorPrint or DoorSendRemote one.
  size_t LinkTexts() const { return linkTexts_; }
  // A tone on the local machine only, never sent to the caller.
  void LocalTone() { console_.Tone(); }

  bool LocalMode() const { return localMode_; }
  int AnsiLevel() const { return ansiLevel_; }
  const DoorSettings& Settings() const { return settings_; }
  const DoorMessages& Messages() const { return messages_; }
  Console& LocalConsole() { return console_; }
  Clock& DoorClock() { return clock_; }
  // Whether Alt-J may start the sysop's shell (off unless the sysop says so).
  void EnableShell(bool on) { shellEnabled_ = on; }
  // Before DoorStart: the caller gets the output byte for byte as the door
  // writes it, instead of only what changes the caller's screen.
  void ExactOutput(bool on) { exactOutput_ = on; }
  // Before DoorStart: the door asks the caller's terminal, before the first
  // screen, whether it speaks UTF-8, and sends UTF-8 when it does.
  void DetectEncoding(bool on) { detectEncoding_ = on; }
  // How the door learns that the BBS has signalled a hang-up (true once it
  // has): the call then ends like a lost carrier. None by default.
  void WatchHangup(std::function<bool()> signalled) { hangupSignalled_ = std::move(signalled); }
  // What the caller is doing, in the game's words ("the main menu"), for
  // the sysop's list of nodes; a chat with the sysop says so itself.
  void SetActivity(std::string_view activity) { activity_ = activity; }
  std::string Activity() const;
  // The minutes the status line shows: those left, or those kept while the
  // clock stands still.
  int MinutesShown();

 private:
  int64_t CurrentSecond();
  int64_t SecondsLeftAt(std::chrono::microseconds moment);
  // The time check of every text, as of the moment the door last woke.
  void TimeCheck();
  // Every wait of the door: the clock is read once it ends. `keyboard`, the
  // console's input among `fds`, is told what the wait found of it.
  void Wait(std::chrono::microseconds limit, std::span<pollfd> fds, pollfd* keyboard = nullptr);
  std::chrono::microseconds TickLength();
  std::chrono::microseconds IdleWaitLength();
  int64_t SecondsLeft();
  void WriteStatusTime(int col, std::string_view text);
  void SendToLink(std::string_view text) { Output(text, true, false); }
  void Output(std::string_view text, bool toCaller, bool toLocal);
  bool StartLinkText(std::string_view text);
  void EncodePiece(const AnsiPiece& piece);
  void WriteLocalPiece(const AnsiPiece& piece, CellScreen& screen);
  void KeepAboveStatusRow(CellScreen& screen);
  void HandOutput();
  bool OutputStalledFor(std::chrono::microseconds span);
  void WatchStalledOutput();
  void BeginEnding();
  bool WatchIdle();
  [[noreturn]] void DoorIdleHangUp();
  void AwaitLineDrain();
  void WaitForInput(std::chrono::microseconds limit);
  std::optional<unsigned char> ReceiveRemoteByte();
  std::string TakeRemoteKey();
  void RunSysopKey(int scanCode);
  bool CarrierFresh();
  void DetectCallerEncoding();

  Console& console_;
  Clock& clock_;
  LinkOpener openLink_;
  Shell* shell_;
  std::unique_ptr<Link> link_;

  DoorMessages messages_{};
  DoorSettings settings_{};
  bool localMode_ = true;
  int port_ = -1;
  int ansiLevel_ = 1;
  int statusRow_ = 25;
  int idleTimeout_ = 120;
  int64_t budget_ = 0;
  int64_t startSecond_ = 0;
  bool clockRunning_ = true;  // false from DoorPauseClock to DoorResumeClock
  int16_t savedMinutes_ = 0;  // the minutes left when the clock stopped
  bool lowTimeWarned_ = false;
  // The minutes the status line's time field shows, while nothing else has
  // written over the status row since the time check wrote them.
  std::optional<int> statusMinutes_;
  bool inShell_ = false;
  bool shellEnabled_ = false;
  bool exactOutput_ = false;
  bool detectEncoding_ = false;
  std::function<bool()> hangupSignalled_;
  std::string activity_ = "starting";
  bool callerAnsi_ = false;
  bool ending_ = false;  // the call is on its way out: waits are bounded
  bool exited_ = false;
  // Since when the link has taken none of the output offered (none: it takes it).
  std::optional<std::chrono::microseconds> stalledSince_;
  // The key wait in progress, which output waits keep watching.
  bool awaitingKey_ = false;
  bool idleWarned_ = false;
  int64_t idleStart_ = 0;
  bool idleResetRequested_ = false;  // chat or the shell: the idle count starts again
  bool chatActive_ = false;
  bool afterCr_ = false;  // the caller's last byte was a CR
  // The line was purged and nothing has been read or waited for since: it
  // holds nothing the door has not seen, and a wait on it follows.
  bool linePurged_ = false;
  int exitStatus_ = 0;
  std::string fatalMessage_;
  std::string sysopNotes_;  // NoteForSysop's lines, one a line
  size_t linkTexts_ = 0;
  std::chrono::microseconds carrierSeenAt_{INT64_MIN / 2};  // when the link last reported it
  // When the door last read the clock: after each wait, and when asked the
  // time. Texts between two waits take their time from it.
  std::chrono::microseconds awake_{0};
  AnsiSplitter splitter_;       // every text read once, for the caller and the local screen
  bool statusLineDue_ = false;  // the text being written cleared the local screen
  std::optional<CallerEncoder> encoder_;              // for an ANSI caller, unless exact output
  std::string pending_;                               // output collected for the link
  KeyReader remoteKeys_{clock_, EscapeKey::kEscape};  // the caller's bytes not yet keys
};
