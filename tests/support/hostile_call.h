#pragma once
// The real binary with a hostile caller on a loopback TCP socket (handed
// down through DOOR32.SYS, as a BBS does), a sysop at a pseudo-terminal of
// its own, and a watch on the door's memory and processor time.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "support/real_call.h"

// What the door used, read from /proc.
struct Usage {
  bool door = false;      // the process runs the door's binary (not a copy of the test)
  double rssMb = 0;       // resident memory now
  double peakRssMb = 0;   // the most it has held
  double cpuSeconds = 0;  // user and system time so far
};
Usage UsageOf(pid_t pid);

class HostileCall {
 public:
  // `minutes`: the caller's time on DOOR32.SYS; `sysopTerminal`: the door
  // has a terminal of its own (the sysop's keys, the local screen drawn);
  // `binary`: the door's binary, when not this build's.
  explicit HostileCall(int minutes = 42, bool sysopTerminal = true,
                       const std::string& binary = SANDREAVERS_BINARY);
  ~HostileCall();
  HostileCall(const HostileCall&) = delete;
  HostileCall& operator=(const HostileCall&) = delete;

  // Answers the start-up screens until the main menu shows.
  bool ToMainMenu();
  // Sends without waiting; how many bytes the line took.
  size_t SendSome(std::string_view bytes);
  // Every byte in its own packet.
  void SendByteByByte(std::string_view bytes);
  // The sysop's keys at the door's terminal.
  void SysopTypes(std::string_view keys);
  void Signal(int signal) { door_->Signal(signal); }
  // Keeps the caller's screen read (or not) from now on.
  void ReadsAll(std::string& seen);
  // Waits for the door's end; its exit status, or -1 when it is still
  // running after `limit` (then it is killed).
  int WaitForEnd(std::chrono::milliseconds limit);
  // Reads the caller's end until the connection ends (true) or `limit`.
  bool CallerSeesTheEnd(std::chrono::milliseconds limit);
  bool Running();
  // Bytes the door's socket holds that the caller has not taken.
  size_t DoorOutputHeld() const;
  Usage Used() { return UsageOf(pid_); }
  // The most memory the door has held so far, and what it held at the main menu.
  double PeakRssMb() const { return peakRssMb_; }
  double MenuRssMb() const { return menuRssMb_; }

  GameDirectory dir;
  int caller = -1;
  int bbsCopy = -1;  // the BBS's own copy of the door's socket

 private:
  PtyPair sysop_;
  std::unique_ptr<Process> door_;
  pid_t pid_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<double> peakRssMb_{0}, menuRssMb_{0};
  // Reads the sysop's screen (so the door never waits on it) and keeps the
  // peak of the door's memory.
  std::thread watch_;
};
