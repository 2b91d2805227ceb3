#pragma once
// A caller's line over file descriptors: non-blocking reads and writes,
// the end of input or a hang-up as a lost carrier, and on the way out the
// optional translations (UTF-8 for ordinary terminals, telnet).
//
// Whatever the caller does, the link holds a bounded amount: it stops
// reading while the door has not taken what it received, or while the caller
// has not taken what was sent (telnet answers included), and the socket or
// terminal then pushes back on the caller.
#include <chrono>
#include <memory>
#include <string>

#include "base/unique_fd.h"
#include "link/link.h"
#include "link/telnet_filter.h"

struct LineCoding {
  TelnetMode telnet = TelnetMode::kOff;
  bool utf8 = false;     // send UTF-8 instead of CP437
  bool relayed = false;  // the BBS relays the call: the door cannot hang it up
};

class FdLink : public Link {
 public:
  // Received bytes the door has not yet taken, and bytes for the line not
  // yet written, beyond which the link reads no more.
  static constexpr size_t kReceivedLimit = 4096;
  static constexpr size_t kQueuedLimit = 16 * 1024;
  // The most the link reads from the caller: a burst (a paste), then what a
  // 9600 bit/s line brings. Far beyond typing, it keeps a flood from taking
  // the machine's processor.
  static constexpr size_t kInputBurst = 8192;
  static constexpr size_t kInputPerSecond = 1024;

  // Reads `inFd` and writes `outFd`, which stay their owner's (the process's
  // standard input and output). Both are made non-blocking until Close puts
  // their flags back.
  FdLink(int inFd, int outFd, LineCoding coding);
  // Reads and writes one descriptor that the link owns and closes once it
  // has let go of the line.
  FdLink(UniqueFd line, LineCoding coding);
  ~FdLink() override;
  FdLink(const FdLink&) = delete;
  FdLink& operator=(const FdLink&) = delete;

  size_t Send(std::string_view bytes) override;
  std::optional<unsigned char> Receive() override;
  bool ReceiveWaiting() override;
  bool Carrier() override;
  void Purge() override;
  void PutBack(std::string_view bytes) override;
  void UseUtf8(bool on) override { utf8_ = on; }
  bool Relayed() override { return relayed_; }
  // Lowering DTR hangs up: the line is handed back and nothing more is
  // read or written. Raising it again does nothing.
  void SetDtr(bool raised) override;
  bool OutputEmpty() override;
  void Close() override;
  pollfd InputPoll() override;
  pollfd OutputPoll() override { return {outFd_, POLLOUT, 0}; }

 protected:
  // Bytes the system still holds for the line (0 when it cannot say).
  size_t Unsent() const;
  // Ends the call on the line itself (a socket shuts down, a terminal is
  // let go); the flags are already back as they were found.
  virtual void HangUpLine() {}
  // Bytes the link holds that the system has not yet taken.
  size_t Queued() const { return queued_.size() - queuedAt_; }
  // Puts the device back as it was found, before it is closed.
  virtual void Release() {}
  void LoseCarrier() { lost_ = true; }
  int inFd_, outFd_;

 private:
  size_t Unread() const { return received_.size() - receivedAt_; }
  bool MayRead() const {
    return Unread() < kReceivedLimit && Queued() < kQueuedLimit && inputBudget_ >= 1;
  }
  // The line was seen up a moment ago: a send need not ask again.
  bool CarrierFresh() const;
  void RefillInputBudget();
  void ReadWaiting();
  bool WriteQueued();
  void RestoreFlags();

  UniqueFd owned_;  // the line when the link owns it
  std::unique_ptr<TelnetFilter> telnet_;
  bool utf8_;
  bool relayed_;
  int inFlags_, outFlags_;
  std::string received_;  // the caller's bytes not yet taken
  size_t receivedAt_ = 0;
  std::string queued_;  // bytes for the line not yet written
  size_t queuedAt_ = 0;
  double inputBudget_ = kInputBurst;  // bytes the link may still read
  std::chrono::steady_clock::time_point budgetAt_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point carrierSeenAt_;  // when last seen up
  bool lost_ = false;
  bool closed_ = false;
};
