// Keys from the caller and the sysop, the inactivity time-out, line input.
#include <algorithm>

#include "base/text.h"
#include "door/door.h"

namespace {
// One door day in door seconds: the tick count of a day divided by 18.
constexpr int32_t kSecondsPerDay = 87391;
}  // namespace

bool Door::DoorKeyWaiting() {
  DoorSysopKeys(CarrierFresh());
  bool remote = !localMode_ && (!remoteKeys_.Empty() || (!linePurged_ && link_->ReceiveWaiting()));
  return remote || console_.PeekKey() != nullptr;
}

// The strike bar polls between its steps: a hand-over here moves the
// caller's cursor only along with something drawn.
std::string Door::DoorPollKey() {
  FlushOutput(false);
  DoorSysopKeys(CarrierFresh());
  std::string remote = localMode_ ? std::string() : TakeRemoteKey();
  // An Alt key stays queued for the sysop-key check, however many are waiting.
  if (const LocalKey* local = console_.PeekKey(); local && !local->alt)
    return console_.TakeKey().text;  // the remote key is lost
  return remote;
}

// The caller's next byte. A terminal sends ENTER as CR, CR LF or CR NUL:
// an LF or NUL right after a CR is part of that ENTER, never a key.
std::optional<unsigned char> Door::ReceiveRemoteByte() {
  while (auto byte = link_->Receive()) {
    bool follower = afterCr_ && (*byte == '\n' || *byte == '\0');
    afterCr_ = *byte == '\r';
    if (!follower) return byte;
  }
  return std::nullopt;
}

// The caller's next key: a byte, or a whole escape sequence as one
// two-byte key text. A lone ESC waits a moment for the rest of a sequence.
std::string Door::TakeRemoteKey() {
  if (remoteKeys_.Empty()) {
    auto byte = ReceiveRemoteByte();
    if (!byte) return {};
    remoteKeys_.Feed(std::string(1, static_cast<char>(*byte)));
  }
  while (true) {
    if (auto key = remoteKeys_.Next()) return key->text;
    if (auto byte = ReceiveRemoteByte()) {
      remoteKeys_.Feed(std::string(1, static_cast<char>(*byte)));
    } else {
      pollfd fds[] = {link_->InputPoll()};
      Wait(*remoteKeys_.TimeToDecide(), fds);
    }
  }
}

void Door::WaitForInput(std::chrono::microseconds limit) {
  FlushOutput();
  // A key begun on the sysop's keyboard (a lone ESC) is due at its moment.
  if (auto due = console_.TimeToKey()) limit = std::min(limit, *due);
  pollfd fds[] = {console_.InputPoll(), link_ ? link_->InputPoll() : pollfd{-1, 0, 0},
                  console_.OutputPoll()};
  Wait(limit, fds, &fds[0]);
}

void Door::DoorWaitForKey() {
  idleWarned_ = false;
  idleStart_ = CurrentSecond();
  awaitingKey_ = true;
  bool keyWaiting = false;
  while (!keyWaiting) {
    DoorTimeTick();
    keyWaiting = DoorKeyWaiting();
    if (WatchIdle()) {
      keyWaiting = false;
      continue;
    }
    if (!keyWaiting) WaitForInput(IdleWaitLength());
  }
  awaitingKey_ = false;
}

// The inactivity watch of the key wait in progress: the warning, then the
// hang-up. True when chat or the shell asked for the idle count to restart.
bool Door::WatchIdle() {
  int64_t now = CurrentSecond();
  if (idleResetRequested_) {
    idleResetRequested_ = false;
    idleStart_ = now;
    return true;
  }
  int64_t idle = now - idleStart_;
  if (idle < 0) idle += kSecondsPerDay;
  if (idle > idleTimeout_ - 30 && !idleWarned_) {
    idleWarned_ = true;
    DoorBell();
    DoorBell();
    DoorPrintLine(messages_[message::kIdleWarning]);
  }
  if (idle > idleTimeout_) DoorIdleHangUp();
  return false;
}

void Door::DoorIdleHangUp() {
  BeginEnding();
  DoorPrintLine(messages_[message::kIdleHangUp]);
  DelayTicks(54);
  DoorHangUp();
  DoorExit();
}

std::string Door::DoorGetKey() {
  DoorTimeTick();
  while (true) {
    DoorWaitForKey();
    if (std::string key = DoorPollKey(); !key.empty()) return key;
  }
}

void Door::DoorFlushInput() {
  if (!localMode_) {
    link_->Purge();
    remoteKeys_.Clear();
    linePurged_ = true;
  }
  while (console_.PeekKey()) console_.TakeKey();
}

void Door::DoorInputLine(std::string_view prompt, std::string_view fieldColour, std::string& result,
                         int& maxLength) {
  DoorTimeTick();
  if (!prompt.empty()) DoorPrint(prompt);
  result.clear();
  bool upperCase = maxLength < 0;
  if (upperCase) maxLength = -maxLength;
  if (!fieldColour.empty())
    DoorPrint(std::string(fieldColour) + std::string(maxLength, ' ') + "\x1b[" +
              NumText(maxLength) + "D");
  while (true) {
    DoorWaitForKey();
    std::string key = DoorPollKey();
    if (key.size() != 1 || key[0] == '\0') continue;
    char c = key[0];
    if (upperCase) c = UpperAscii(c);
    if (c == '\r') {
      DoorPrint("\r\n\x1b[40m");
      return;
    }
    if (c == 27) {
      DoorBackspaces(static_cast<int>(result.size()));
      result.clear();
    } else if (c == '\b') {
      if (!result.empty()) {
        result.pop_back();
        DoorPrint("\b");
      }
    } else if (static_cast<int>(result.size()) < maxLength) {
      DoorPrint(std::string(1, c));
      result += c;
    }
  }
}
