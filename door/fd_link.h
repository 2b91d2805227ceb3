#pragma once
// A caller's line over file descriptors: non-blocking reads and writes,
// the end of input or a hang-up as a lost carrier, and on the way out the
// optional translations (UTF-8 for ordinary terminals, telnet).
#include <memory>
#include <string>

#include "door/link.h"
#include "door/telnet_filter.h"

struct LineCoding {
  bool telnet = false;  // speak telnet on the line
  bool utf8 = false;    // send UTF-8 instead of CP437
};

class FdLink : public Link {
 public:
  // Reads `inFd` and writes `outFd` (often the same descriptor). Both are
  // made non-blocking until Close puts their flags back.
  FdLink(int inFd, int outFd, LineCoding coding);
  ~FdLink() override;
  FdLink(const FdLink&) = delete;
  FdLink& operator=(const FdLink&) = delete;

  size_t Send(std::string_view bytes) override;
  std::optional<unsigned char> Receive() override;
  bool ReceiveWaiting() override;
  bool Carrier() override;
  void Purge() override;
  void SetDtr(bool) override {}
  bool OutputEmpty() override;
  void Close() override;
  pollfd InputPoll() override { return {inFd_, POLLIN, 0}; }
  pollfd OutputPoll() override { return {outFd_, POLLOUT, 0}; }

 protected:
  // Bytes the system still holds for the line (0 when it cannot say).
  size_t Unsent() const;
  // Bytes the link holds that the system has not yet taken.
  size_t Queued() const { return queued_.size() - queuedAt_; }
  // Puts the device back as it was found and lets go of it.
  virtual void Release() {}
  void LoseCarrier() { lost_ = true; }
  int inFd_, outFd_;

 private:
  void ReadWaiting();
  bool WriteQueued();
  void RestoreFlags();

  std::unique_ptr<TelnetFilter> telnet_;
  bool utf8_;
  int inFlags_, outFlags_;
  std::string received_;  // the caller's bytes not yet taken
  size_t receivedAt_ = 0;
  std::string queued_;  // bytes for the line not yet written
  size_t queuedAt_ = 0;
  bool lost_ = false;
  bool closed_ = false;
};
