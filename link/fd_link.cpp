#include "link/fd_link.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "term/caller_utf8.h"

namespace {

constexpr size_t kReadChunk = 4096;
// How long a line seen up (by a poll, or by a read that found it open and
// empty) stands for the sends that follow without asking it again.
constexpr std::chrono::microseconds kCarrierFresh{1000};

int MakeNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  return flags;
}

// Drops the part of a buffer already used, so that it holds only what is left.
void Compact(std::string& buffer, size_t& at) {
  buffer.erase(0, at);
  at = 0;
}

}  // namespace

FdLink::FdLink(int inFd, int outFd, LineCoding coding)
    : inFd_(inFd),
      outFd_(outFd),
      telnet_(coding.telnet != TelnetMode::kOff ? std::make_unique<TelnetFilter>(coding.telnet)
                                                : nullptr),
      utf8_(coding.utf8),
      relayed_(coding.relayed) {
  inFlags_ = MakeNonBlocking(inFd_);
  outFlags_ = outFd_ == inFd_ ? inFlags_ : MakeNonBlocking(outFd_);
  if (telnet_) {
    telnet_->Announce(queued_);
    WriteQueued();
  }
}

FdLink::FdLink(UniqueFd line, LineCoding coding) : FdLink(line.Get(), line.Get(), coding) {
  owned_ = std::move(line);
}

FdLink::~FdLink() {
  RestoreFlags();
}

// The descriptors may be shared with the BBS that started the door: it gets
// them back in the mode it left them in. Output goes first: when both are
// copies of one descriptor, its flags were read after input had changed them.
void FdLink::RestoreFlags() {
  if (outFd_ != inFd_ && outFlags_ >= 0) fcntl(outFd_, F_SETFL, outFlags_);
  if (inFlags_ >= 0) fcntl(inFd_, F_SETFL, inFlags_);
  inFlags_ = outFlags_ = -1;
}

// Takes no more than fits under the output limit, so a caller who does not
// read holds back the door rather than its memory.
size_t FdLink::Send(std::string_view bytes) {
  if (!CarrierFresh() && !Carrier()) return bytes.size();  // nobody is there to receive them
  WriteQueued();
  if (Queued() >= kQueuedLimit) return 0;
  bytes = bytes.substr(0, kQueuedLimit - Queued());
  Compact(queued_, queuedAt_);
  std::string translated = utf8_ ? Cp437ForUtf8Caller(bytes) : std::string(bytes);
  if (telnet_)
    telnet_->Send(translated, queued_);
  else
    queued_ += translated;
  WriteQueued();
  return bytes.size();
}

// Writes what is queued for as long as the line takes it; true once all is
// gone (or the line is dead and it was dropped).
bool FdLink::WriteQueued() {
  while (queuedAt_ < queued_.size()) {
    ssize_t n = write(outFd_, queued_.data() + queuedAt_, queued_.size() - queuedAt_);
    if (n > 0) {
      queuedAt_ += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return false;
    } else {
      lost_ = true;
      queuedAt_ = queued_.size();
    }
  }
  return true;
}

void FdLink::ReadWaiting() {
  if (lost_ || closed_) return;
  WriteQueued();
  Compact(received_, receivedAt_);
  RefillInputBudget();
  char buffer[kReadChunk];
  while (MayRead()) {
    size_t most = std::min({sizeof buffer, kReceivedLimit - Unread(), size_t(inputBudget_)});
    ssize_t n = read(inFd_, buffer, most);
    if (n > 0) {
      inputBudget_ -= static_cast<double>(n);
      std::string_view bytes(buffer, static_cast<size_t>(n));
      if (telnet_) {
        Compact(queued_, queuedAt_);
        telnet_->Receive(bytes, received_, queued_);
        WriteQueued();
      } else {
        received_.append(bytes);
      }
      if (static_cast<size_t>(n) < most) return;  // that was all the line held
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Open and empty: where a hang-up shows in a read, the line is up.
      if (HangUpWakesPoll()) carrierSeenAt_ = std::chrono::steady_clock::now();
      return;
    } else {
      lost_ = true;  // end of input, or the line hung up (EIO)
      return;
    }
  }
}

void FdLink::RefillInputBudget() {
  auto now = std::chrono::steady_clock::now();
  std::chrono::duration<double> passed = now - budgetAt_;
  budgetAt_ = now;
  inputBudget_ = std::min<double>(kInputBurst, inputBudget_ + passed.count() * kInputPerSecond);
}

std::optional<unsigned char> FdLink::Receive() {
  if (Unread() == 0) ReadWaiting();
  if (Unread() == 0) return std::nullopt;
  return static_cast<unsigned char>(received_[receivedAt_++]);
}

bool FdLink::ReceiveWaiting() {
  if (Unread() == 0) ReadWaiting();
  return Unread() > 0;
}

// A line that has hung up is gone even while it still holds bytes the
// link's limits left unread: those are dropped, not read at a trickle.
bool FdLink::Carrier() {
  if (!lost_ && !closed_) {
    pollfd state{inFd_, POLLIN | POLLRDHUP, 0};
    if (poll(&state, 1, 0) > 0) {
      ReadWaiting();
      if (state.revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)) lost_ = true;
    }
    carrierSeenAt_ = std::chrono::steady_clock::now();
  }
  return !lost_ && !closed_;
}

bool FdLink::CarrierFresh() const {
  return !lost_ && !closed_ && std::chrono::steady_clock::now() - carrierSeenAt_ < kCarrierFresh;
}

// What the caller typed ahead, as far as the limit reaches: a flood is
// pushed back on, not read to its end.
void FdLink::Purge() {
  received_.clear();
  receivedAt_ = 0;
  ReadWaiting();
  received_.clear();
}

// While the caller has not taken what was sent, the door waits for the line
// to take more rather than for more input.
pollfd FdLink::InputPoll() {
  if (lost_ || closed_) return {-1, 0, 0};
  if (Queued() >= kQueuedLimit) return {outFd_, POLLOUT, 0};
  RefillInputBudget();
  if (Unread() >= kReceivedLimit || inputBudget_ < 1)
    return {-1, 0, 0};  // the door's own waits end
  return {inFd_, POLLIN, 0};
}

size_t FdLink::Unsent() const {
  int pending = 0;
  return ioctl(outFd_, TIOCOUTQ, &pending) == 0 && pending > 0 ? static_cast<size_t>(pending) : 0;
}

bool FdLink::OutputEmpty() {
  if (lost_ || closed_) return true;
  return WriteQueued() && Unsent() == 0;
}

void FdLink::PutBack(std::string_view bytes) {
  Compact(received_, receivedAt_);
  received_.insert(0, bytes);
}

void FdLink::SetDtr(bool raised) {
  if (raised || lost_ || closed_) return;
  queued_.clear();
  queuedAt_ = 0;
  RestoreFlags();
  HangUpLine();
  lost_ = true;
}

void FdLink::Close() {
  if (closed_) return;
  WriteQueued();
  closed_ = true;
  RestoreFlags();
  Release();
  owned_.Reset();
}
