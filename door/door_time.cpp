// The caller's clock: door seconds from 18.2 ticks a second, the time
// field of the status line, the low-time warning, and the door's pauses.
#include <algorithm>
#include <climits>

#include "base/small_text.h"
#include "door/door.h"

namespace {
constexpr int64_t kTicksPerTenSeconds = 182;

int64_t TickOf(std::chrono::microseconds moment) {
  return moment.count() * kTicksPerTenSeconds / 10'000'000;
}
// The longest the strike bar waits for a serial line to send one step.
constexpr std::chrono::seconds kLineDrainLimit{5};
}  // namespace

// In 64 bits: a monotonic clock may stand years past boot (a time namespace,
// a long-lived container), and 2^32 ticks come at about 7.5 years.
int64_t Door::BiosTicks() {
  return TickOf(clock_.Now());
}

namespace {
std::chrono::microseconds TimeOfTick(int64_t tick) {
  return std::chrono::microseconds((tick * 10'000'000 + kTicksPerTenSeconds - 1) /
                                   kTicksPerTenSeconds);
}
// Idle waits on a line whose hang-up cannot wake the door (a modem's DCD)
// end at least this often, so that the carrier is still watched closely.
constexpr std::chrono::microseconds kCarrierWatch{250'000};

// The minutes shown for the seconds left: a minute begun counts.
int MinutesOf(int64_t secondsLeft) {
  return static_cast<int>(std::clamp<int64_t>(secondsLeft / 60 + 1, INT_MIN, INT_MAX));
}
}  // namespace

// Until the next tick boundary, so a wait wakes as the count moves on.
std::chrono::microseconds Door::TickLength() {
  auto next = TimeOfTick(BiosTicks() + 1);
  return std::max(next - clock_.Now(), std::chrono::microseconds(1));
}

// Until the next door second, when the status-line clock and the idle
// count can next change; input or the caller's hang-up wakes the wait
// sooner.
std::chrono::microseconds Door::IdleWaitLength() {
  auto next = TimeOfTick((CurrentSecond() + 1) * 18);
  auto length = std::max(next - clock_.Now(), std::chrono::microseconds(1));
  if (!localMode_ && link_ && !link_->HangUpWakesPoll()) length = std::min(length, kCarrierWatch);
  return length;
}

int64_t Door::CurrentSecond() {
  return BiosTicks() / 18;
}

int64_t Door::SecondsLeft() {
  return SecondsLeftAt(clock_.Now());
}

int64_t Door::SecondsLeftAt(std::chrono::microseconds moment) {
  return budget_ - (TickOf(moment) / 18 - startSecond_);
}

void Door::Wait(std::chrono::microseconds limit, std::span<pollfd> fds, pollfd* keyboard) {
  if (keyboard) keyboard->revents = Console::kNotPolled;  // a clock may not poll at all
  linePurged_ = false;
  clock_.Wait(limit, fds);
  awake_ = clock_.Now();
  if (keyboard) console_.InputPolled(*keyboard);
}

int Door::DoorMinutesLeft() {
  return MinutesOf(SecondsLeft());
}

int Door::MinutesShown() {
  return clockRunning_ ? DoorMinutesLeft() : savedMinutes_;
}

void Door::WriteStatusTime(int col, std::string_view text) {
  statusMinutes_.reset();
  console_.Screen().PutText(statusRow_, col, text);
}

void Door::DoorTimeTick() {
  awake_ = clock_.Now();
  TimeCheck();
}

void Door::TimeCheck() {
  if (!clockRunning_) {
    WriteStatusTime(72, messages_[message::kPausedStatus]);
    return;
  }
  int64_t left = SecondsLeftAt(awake_);
  // Every text the caller is sent checks this field: it is written only
  // when it would change, and built in place.
  if (int minutes = MinutesOf(left);
      settings_[setting::kStatusLineOn] && statusMinutes_ != minutes) {
    SmallText number;
    if (minutes >= 0) number.Add(' ');
    number.AddNumber(minutes);
    WriteStatusTime(72, number.View());
    WriteStatusTime(72 + static_cast<int>(number.size()), messages_[message::kMinutesSuffix]);
    statusMinutes_ = minutes;
  }
  if (ending_) return;  // the call is already on its way out
  if (left <= 0) DoorTimeExpired();
  int lowTime = settings_[setting::kLowTimeSeconds];
  if (lowTime > left && !lowTimeWarned_ && lowTime > 0) {
    DoorBell();
    DoorPrintRaw("\r\n" + messages_[message::kLowTimeWarning] + "\r\n");
    lowTimeWarned_ = true;
  }
}

void Door::DoorTimeExpired() {
  BeginEnding();
  WriteStatusTime(70, messages_[message::kTimeExceededStatus]);
  DoorBell();
  DoorPrintRaw(messages_[message::kTimeExceeded]);
  DoorHangUp();
  DoorExit();
}

void Door::DelayTicks(int n) {
  FlushOutput();
  int64_t last = BiosTicks();
  for (int changes = 0; changes < std::abs(n);) {
    Wait(TickLength(), {});
    if (int64_t now = BiosTicks(); now != last) {
      ++changes;
      last = now;
    }
  }
}

void Door::DoorPause(std::chrono::microseconds duration) {
  FlushOutput();
  AwaitLineDrain();
  if (duration.count() > 0) Wait(duration, {});
}

// On a line with a pace of its own the pause starts once the caller has the
// bytes, so the strike bar moves at the line's pace, never ahead of what the
// caller sees. The wait watches the carrier and the sysop's keys, and a line
// that stops taking bytes is waited for no longer than a few seconds.
void Door::AwaitLineDrain() {
  if (localMode_ || !link_) return;
  const auto deadline = clock_.Now() + kLineDrainLimit;
  for (auto left = link_->TimeToDrain(); left.count() > 0 && clock_.Now() < deadline;
       left = link_->TimeToDrain()) {
    DoorSysopKeys();
    pollfd fds[] = {console_.InputPoll(), link_->OutputPoll()};
    Wait(std::min<std::chrono::microseconds>(left, deadline - clock_.Now()), fds, &fds[0]);
  }
}

void Door::DoorPauseClock() {
  // The sysop's added minutes may take the count past 16 bits: hold it.
  savedMinutes_ =
      static_cast<int16_t>(std::clamp(DoorMinutesLeft(), int{INT16_MIN}, int{INT16_MAX}));
  clockRunning_ = false;
}

// The caller gets back, to the minute, the time left when the clock stopped.
void Door::DoorResumeClock() {
  budget_ = savedMinutes_ * 60 - 1;
  awake_ = clock_.Now();
  startSecond_ = TickOf(awake_) / 18;
  clockRunning_ = true;
}
