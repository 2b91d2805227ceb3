#pragma once
// Test stand-ins for the door's seams: a clock that jumps when the door
// waits, a scripted caller's line, a scripted keyboard over a cell screen,
// a scripted random sequence and a shell that records its runs.
#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/random.h"
#include "door/console.h"
#include "door/shell.h"
#include "link/link.h"

using std::chrono::microseconds;
using namespace std::chrono_literals;

class FakeClock : public Clock {
 public:
  microseconds Now() override { return now_; }
  double SecondsOfDay() override { return 43200.0 + now_.count() / 1e6; }
  // A wait lets its whole limit pass, or, when it watches descriptors, only
  // the time until the next scripted event that would wake a poll.
  void Wait(microseconds limit, std::span<pollfd> fds) override {
    if (onWait) onWait(limit);
    if (!fds.empty() && nextEvent)
      if (auto at = nextEvent(); at && *at > now_) limit = std::min(limit, *at - now_);
    now_ += limit;
    ++waits;
    if (giveUpAt && now_ > *giveUpAt) throw std::runtime_error("the door is still waiting");
  }
  void Advance(microseconds by) { now_ += by; }
  int waits = 0;
  // A door still waiting past this moment fails the test instead of
  // waiting on for ever.
  std::optional<microseconds> giveUpAt;
  // Called as each wait begins, to look at what the door has done by then.
  std::function<void(microseconds limit)> onWait;
  // The moment of the next event that wakes a poll (a key, a byte, a
  // hang-up), if any is to come.
  std::function<std::optional<microseconds>()> nextEvent;

 private:
  microseconds now_{1'000'000'000};  // far from zero, like a real monotonic clock
};

// Bytes the caller sends, each released at a moment of the fake clock.
class FakeLink : public Link {
 public:
  explicit FakeLink(Clock& clock) : clock_(clock) {}
  // Queues bytes that arrive `after` from now.
  void Type(std::string_view bytes, microseconds after = 0us);
  // The caller hangs up `after` from now.
  void DropCarrier(microseconds after = 0us);
  // The caller stops reading `after` from now: the line takes nothing more.
  void StopReading(microseconds after = 0us);

  size_t Send(std::string_view bytes) override;
  std::optional<unsigned char> Receive() override;
  bool ReceiveWaiting() override;
  bool Carrier() override;
  bool HangUpWakesPoll() override { return hangUpWakes; }
  void Purge() override;
  void PutBack(std::string_view bytes) override;
  // Sends from then on as the real links do: CP437 as UTF-8.
  void UseUtf8(bool on) override { utf8 = on; }
  bool Relayed() override { return relayed; }
  // Dropping DTR hangs up: from then on output goes nowhere, at once.
  void SetDtr(bool raised) override {
    dtrChanges.push_back(raised);
    hungUp = hungUp || !raised;
  }
  // The next moment after now that would wake a poll of the line.
  std::optional<microseconds> NextEvent() const;
  bool OutputEmpty() override { return hungUp || !Stopped(); }
  // Zero unless the line is paced (`byteTime`): then what it has been sent
  // leaves one byte each byteTime of the fake clock.
  microseconds TimeToDrain() override;
  void Close() override { closed = true; }

  std::string sent;  // every byte the door sent (as the caller gets them)
  // Called with the bytes of each Send once they are in `sent`: a scripted
  // terminal's answers.
  std::function<void(std::string_view bytes)> onSend;
  size_t received = 0;  // bytes the door has taken with Receive
  bool utf8 = false;
  int writes = 0;                 // calls that handed over bytes
  std::vector<size_t> writeEnds;  // where in `sent` each of them ended
  size_t sendLimit = 0;           // when non-zero, at most this many bytes per Send
  int carrierAsks = 0;            // calls of Carrier
  microseconds byteTime{};        // when non-zero, the line's pace: a serial line
  bool hangUpWakes = true;        // false: a hang-up is seen only by asking, as a modem's DCD
  bool relayed = false;           // true: the BBS's relay, which the door cannot hang up
  std::vector<bool> dtrChanges;
  bool closed = false;
  bool hungUp = false;

 private:
  struct Arrival {
    microseconds at;
    unsigned char byte;
  };
  bool Stopped() const { return stopsReadingAt_ && clock_.Now() >= *stopsReadingAt_; }
  Clock& clock_;
  std::deque<Arrival> input_;
  std::optional<microseconds> carrierLostAt_;
  std::optional<microseconds> stopsReadingAt_;
  microseconds drainedAt_{};  // when all that was sent will have left
};

// The sysop's keyboard, scripted, in front of a cell screen.
class ScriptedConsole : public Console {
 public:
  explicit ScriptedConsole(Clock& clock) : clock_(clock) {}
  // Queues plain character keys.
  void Type(std::string_view chars, microseconds after = 0us);
  // Queues one key: Alt with a PC scan code, or byte 0 + scan code.
  void AltKey(int scanCode, microseconds after = 0us);
  void ScanKey(int scanCode, microseconds after = 0us);

  CellScreen& Screen() override { return screen; }
  const LocalKey* PeekKey() override;
  LocalKey TakeKey() override;
  // The next moment after now that a key arrives.
  std::optional<microseconds> NextKey() const;
  void Tone() override { ++tones; }
  // Keeps each new picture of the status line the sysop was shown.
  void Present() override {
    std::string status = screen.RowText(CellScreen::kRows);
    if (statusLines.empty() || statusLines.back() != status) statusLines.push_back(status);
  }
  void SetCursorVisible(bool visible) override { cursorVisible = visible; }
  void ReleaseTerminal() override { ++releases; }
  void ReclaimTerminal() override { ++reclaims; }
  bool HasTerminal() const override { return hasTerminal; }

  CellScreen screen;
  std::vector<std::string> statusLines;
  int tones = 0;
  int releases = 0, reclaims = 0;
  bool cursorVisible = true;
  bool hasTerminal = true;

 private:
  struct Pending {
    microseconds at;
    LocalKey key;
  };
  Clock& clock_;
  std::deque<Pending> keys_;
};

// Plays back the given draws in order, then repeats the last one.
class ScriptedRandom : public Random {
 public:
  ScriptedRandom() = default;
  explicit ScriptedRandom(std::vector<double> draws) : draws(std::move(draws)) {}
  void Seed(double seed) override {
    ++seeds;
    lastSeed = seed;
  }
  double Next() override;

  std::vector<double> draws{0.5};
  size_t next = 0;  // draws taken so far
  int seeds = 0;
  double lastSeed = 0;
};

class RecordingShell : public Shell {
 public:
  void Run() override { ++runs; }
  int runs = 0;
};
