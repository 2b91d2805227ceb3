/*
 * Carries a caller's bytes over one or two non-blocking descriptors, with a buffer and a read
 * position for each direction. Outgoing bytes are first translated to UTF-8 if asked, then
 * telnet-encoded, then queued and written as far as the line takes them. Incoming bytes pass the
 * telnet filter, whose answers join the outgoing queue. A failed read or write marks the line
 * lost, after which sends are discarded and nothing more is read.
 */
#include "door/fd_link.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "door/caller_utf8.h"

namespace {

constexpr size_t kReadChunk = 4096;

int MakeNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  return flags;
}

}  // namespace

FdLink::FdLink(int inFd, int outFd, LineCoding coding)
    : inFd_(inFd),
      outFd_(outFd),
      telnet_(coding.telnet ? std::make_unique<TelnetFilter>() : nullptr),
      utf8_(coding.utf8) {
  inFlags_ = MakeNonBlocking(inFd_);
  outFlags_ = outFd_ == inFd_ ? inFlags_ : MakeNonBlocking(outFd_);
  if (telnet_) {
    telnet_->Announce(queued_);
    WriteQueued();
  }
}

FdLink::~FdLink() {
  RestoreFlags();
}

// The descriptors may be shared with the BBS that started the door: it gets
// them back in the mode it left them in.
void FdLink::RestoreFlags() {
  if (inFlags_ >= 0) fcntl(inFd_, F_SETFL, inFlags_);
  if (outFd_ != inFd_ && outFlags_ >= 0) fcntl(outFd_, F_SETFL, outFlags_);
  // -1 marks the flags as given back, so the destructor after Close leaves the descriptors alone.
  inFlags_ = outFlags_ = -1;
}

size_t FdLink::Send(std::string_view bytes) {
  if (!Carrier()) return bytes.size();  // nobody is there to receive them
  // While older bytes wait, 0 says that none of the new ones were taken. Once the queue is empty
  // the whole text is queued and counted as taken, even if only part of it can be written now.
  if (!WriteQueued()) return 0;
  queued_.clear();
  queuedAt_ = 0;
  std::string translated = utf8_ ? Cp437ForUtf8Caller(bytes) : std::string(bytes);
  if (telnet_)
    telnet_->Send(translated, queued_);
  else
    queued_ = std::move(translated);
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
  if (receivedAt_ == received_.size()) {
    received_.clear();
    receivedAt_ = 0;
  }
  char buffer[kReadChunk];
  for (;;) {
    ssize_t n = read(inFd_, buffer, sizeof buffer);
    if (n > 0) {
      std::string_view bytes(buffer, static_cast<size_t>(n));
      if (telnet_) {
        std::string answers;
        telnet_->Receive(bytes, received_, answers);
        // Cuts off what is already written, so the answers go behind the unsent rest: with 10
        // bytes queued and 4 written, 6 stay and the position returns to 0.
        queued_.erase(0, queuedAt_);
        queuedAt_ = 0;
        queued_ += answers;
        WriteQueued();
      } else {
        received_.append(bytes);
      }
      if (static_cast<size_t>(n) < sizeof buffer) return;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return;
    } else {
      lost_ = true;  // end of input, or the line hung up (EIO)
      return;
    }
  }
}

std::optional<unsigned char> FdLink::Receive() {
  if (receivedAt_ == received_.size()) ReadWaiting();
  // Bytes that came in before the line was lost can still be taken here.
  if (receivedAt_ == received_.size()) return std::nullopt;
  return static_cast<unsigned char>(received_[receivedAt_++]);
}

bool FdLink::ReceiveWaiting() {
  ReadWaiting();
  return receivedAt_ < received_.size();
}

bool FdLink::Carrier() {
  if (!lost_ && !closed_) {
    pollfd state{inFd_, POLLIN, 0};
    if (poll(&state, 1, 0) > 0 && (state.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)))
      ReadWaiting();
    if (state.revents & POLLNVAL) lost_ = true;
  }
  return !lost_ && !closed_;
}

void FdLink::Purge() {
  ReadWaiting();
  received_.clear();
  receivedAt_ = 0;
}

size_t FdLink::Unsent() const {
  int pending = 0;
  return ioctl(outFd_, TIOCOUTQ, &pending) == 0 && pending > 0 ? static_cast<size_t>(pending) : 0;
}

bool FdLink::OutputEmpty() {
  if (lost_ || closed_) return true;
  return WriteQueued() && Unsent() == 0;
}

void FdLink::Close() {
  if (closed_) return;
  WriteQueued();
  closed_ = true;
  // Must come before Release, which may let go of the descriptors these flags belong to.
  RestoreFlags();
  Release();
}
