// Carrier, the sysop's Alt keys, hanging up and every way out of the call.
#include "door/door.h"
#include "door/door_end.h"
#include "term/key_decoder.h"

namespace {
// How long the exit waits for the caller's line to take the last output.
constexpr std::chrono::seconds kExitDrainLimit{3};
// How long a carrier the link reported stands for the checks that follow.
constexpr std::chrono::microseconds kCarrierFresh{1000};
// A hang-up where the BBS keeps the call: the status line and the record.
constexpr std::string_view kBbsEndsCall = " The BBS ends the call...";
constexpr std::string_view kRelayedHangUp =
    "Hang-up on a relayed line: the door cannot hang up through the BBS's relay, so it has "
    "ended and the BBS ends the call";
}  // namespace

// A screen is a hundred texts, a key is taken in several steps, and asking
// the line costs a system call: a carrier seen within the last moment is
// taken as it was.
bool Door::CarrierFresh() {
  return awake_ - carrierSeenAt_ < kCarrierFresh;
}

void Door::DoorSysopKeys(bool carrierFresh) {
  if (ending_) return;  // nothing starts a second end
  // Asking for the carrier may read the line.
  if (!carrierFresh) linePurged_ = false;
  bool carrier =
      carrierFresh || localMode_ || settings_[setting::kCarrierCheck] != 1 || link_->Carrier();
  if (!carrierFresh) carrierSeenAt_ = awake_ = clock_.Now();
  if (hangupSignalled_ && hangupSignalled_()) carrier = false;
  if (!inShell_) {
    if (const LocalKey* key = console_.PeekKey(); key && key->alt)
      RunSysopKey(console_.TakeKey().ScanCode());
  }
  if (!carrier) DoorLostCarrier();
}

void Door::RunSysopKey(int scanCode) {
  using namespace scan;
  switch (scanCode) {
    case kAltR:
    case kAltX:
      if (settings_[setting::kExitKeysEnabled] == 1) DoorExit();
      break;
    case kAltH:
      BeginEnding();
      DoorHangUp();
      DoorExit();
    case kAltJ:
      // A command interpreter on this machine: only for a sysop who asked for
      // it, at a terminal of the door's own.
      if (shellEnabled_ && shell_ && console_.HasTerminal()) DoorShell();
      break;
    case kAltC:
      if (!chatActive_) DoorChat();
      break;
    case kAltMinus:
      if (settings_[setting::kTimeKeysEnabled] == 1) startSecond_ -= 60;
      break;
    case kAltEquals:
      if (settings_[setting::kTimeKeysEnabled] == 1) {
        startSecond_ += 60;
        if (startSecond_ > 60) lowTimeWarned_ = false;
      }
      break;
    default:
      break;  // any other Alt key is dropped
  }
}

// From here on the call only ends: no output wait watches the caller any
// more (so none starts this end again), and every wait is bounded.
void Door::BeginEnding() {
  ending_ = true;
}

void Door::DoorLostCarrier() {
  BeginEnding();
  DoorStatusMessage(messages_[message::kNoCarrier]);
  DelayTicks(settings_[setting::kNoCarrierTicks]);
  DoorExit();
}

// Through a relay the door can only end: the BBS holds the caller's line
// and decides what becomes of the call, so there is nothing to wait for.
void Door::DoorHangUp() {
  if (!localMode_ && link_->Relayed()) {
    DoorStatusMessage(kBbsEndsCall);
    NoteForSysop(kRelayedHangUp);
    return;
  }
  DoorStatusMessage(messages_[message::kHangingUp]);
  if (!localMode_) {
    FlushOutput();
    link_->SetDtr(false);
  }
  DelayTicks(settings_[setting::kDtrDropTicks]);
  if (!localMode_) link_->SetDtr(true);
}

void Door::DoorExit() {
  BeginEnding();
  if (!exited_) {
    exited_ = true;
    DoorStatusMessage(messages_[message::kReturningToBbs]);
    if (ansiLevel_ > 0) {
      LocalWrite("\x1b[0m");
      SendToLink("\x1b[0m");
    }
    if (!localMode_) {
      FlushOutput();
      auto deadline = clock_.Now() + kExitDrainLimit;
      while (!link_->OutputEmpty() && clock_.Now() < deadline) Wait(TickLength(), {});
      link_->Close();
    }
    console_.Present();
  }
  std::string told = fatalMessage_;
  if (!told.empty() && !sysopNotes_.empty()) told += '\n';
  throw DoorEnd{exitStatus_, told + sysopNotes_};
}

void Door::NoteForSysop(std::string_view line) {
  if (!sysopNotes_.empty()) sysopNotes_ += '\n';
  sysopNotes_ += line;
}

void Door::DoorFatal(std::string_view message, std::string_view detail) {
  if (link_) {
    // The caller hears the short message; its detail (paths, the reason)
    // is the sysop's, on the local screen and in the log.
    if (!localMode_ && !ending_) {
      BeginEnding();
      SendToLink("\r\n" + messages_[message::kErrorPrefix] + std::string(message) + "\r\n");
      FlushOutput();
    }
    pending_.clear();
    link_->Close();
    link_.reset();
  }
  localMode_ = true;
  exitStatus_ = 1;
  fatalMessage_ = messages_[message::kErrorPrefix] + std::string(message);
  if (!detail.empty()) fatalMessage_ += "\n" + std::string(detail);
  CellScreen& screen = console_.Screen();
  screen.Clear();
  screen.Write("\r\n" + messages_[message::kErrorPrefix] + std::string(message) + "\r\n");
  if (!detail.empty()) screen.Write(std::string(detail) + "\r\n");
  screen.Write("\r\n");
  DoorClearStatusLine();
  DoorExit();
}
