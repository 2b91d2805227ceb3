// The caller's clock: door seconds from 18.2 ticks a second, the time
// field of the status line, the low-time warning, and the door's pauses.
#include <algorithm>

#include "door/door.h"
#include "door/text.h"

namespace {
constexpr int64_t kTicksPerTenSeconds = 182;
}  // namespace

uint32_t Door::BiosTicks() {
  return static_cast<uint32_t>(clock_.Now().count() * kTicksPerTenSeconds / 10'000'000);
}

namespace {
std::chrono::microseconds TimeOfTick(int64_t tick) {
  return std::chrono::microseconds((tick * 10'000'000 + kTicksPerTenSeconds - 1) /
                                   kTicksPerTenSeconds);
}
// Idle waits wake at least this often, so a carrier line that cannot wake
// the door is still watched closely.
constexpr std::chrono::microseconds kLongestIdleWait{250'000};
}  // namespace

// Until the next tick boundary, so a wait wakes as the count moves on.
std::chrono::microseconds Door::TickLength() {
  auto next = TimeOfTick(static_cast<int64_t>(BiosTicks()) + 1);
  return std::max(next - clock_.Now(), std::chrono::microseconds(1));
}

// Until the next door second, when the status-line clock and the idle
// count can next change; input wakes the wait sooner.
std::chrono::microseconds Door::IdleWaitLength() {
  auto next = TimeOfTick((static_cast<int64_t>(CurrentSecond()) + 1) * 18);
  return std::clamp(next - clock_.Now(), std::chrono::microseconds(1), kLongestIdleWait);
}

int32_t Door::CurrentSecond() {
  return static_cast<int32_t>(BiosTicks() / 18);
}

int32_t Door::SecondsLeft() {
  return budget_ - (CurrentSecond() - startSecond_);
}

int Door::DoorMinutesLeft() {
  return SecondsLeft() / 60 + 1;
}

void Door::WriteStatusTime(int col, std::string_view text) {
  console_.Screen().PutText(statusRow_, col, text);
}

void Door::DoorTimeTick() {
  if (settings_[setting::kClockRunning] <= 0) {
    WriteStatusTime(72, messages_[25]);
    return;
  }
  int32_t left = SecondsLeft();
  if (settings_[setting::kStatusLineOn]) {
    int32_t minutes = left / 60 + 1;
    WriteStatusTime(72, (minutes < 0 ? "" : " ") + NumText(minutes) + messages_[37]);
  }
  if (ending_) return;  // the call is already on its way out
  if (left <= 0) DoorTimeExpired();
  int lowTime = settings_[setting::kLowTimeSeconds];
  if (lowTime > left && !lowTimeWarned_ && lowTime > 0) {
    DoorBell();
    DoorPrintRaw("\r\n" + messages_[29] + "\r\n");
    lowTimeWarned_ = true;
  }
}

void Door::DoorTimeExpired() {
  BeginEnding();
  WriteStatusTime(70, messages_[18]);
  DoorBell();
  DoorPrintRaw(messages_[19]);
  DoorHangUp();
  DoorExit();
}

void Door::DelayTicks(int n) {
  FlushOutput();
  uint32_t last = BiosTicks();
  for (int changes = 0; changes < std::abs(n);) {
    clock_.Wait(TickLength(), {});
    if (uint32_t now = BiosTicks(); now != last) {
      ++changes;
      last = now;
    }
  }
}

void Door::DoorPause(std::chrono::microseconds duration) {
  FlushOutput();
  if (duration.count() > 0) clock_.Wait(duration, {});
}

void Door::DoorPauseClock() {
  settings_[setting::kSavedMinutes] = static_cast<int16_t>(DoorMinutesLeft());
  settings_[setting::kClockRunning] = 0;
}

// The caller gets back, to the minute, the time left when the clock stopped.
void Door::DoorResumeClock() {
  budget_ = settings_[setting::kSavedMinutes] * 60 - 1;
  startSecond_ = CurrentSecond();
  settings_[setting::kClockRunning] = 1;
}
