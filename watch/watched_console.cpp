#include "watch/watched_console.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "term/key_decoder.h"

namespace {
// The most a watcher's keys are read in one look, so that one that floods
// its socket cannot hold the node up.
constexpr size_t kMostReadAtOnce = 4096;
const std::string_view kBusy = "refused: the node has as many watchers as it takes\n";
}  // namespace

WatchedConsole::WatchedConsole(Console& inner, std::unique_ptr<NodeSocket> socket)
    : inner_(inner), socket_(std::move(socket)), epoll_(epoll_create1(EPOLL_CLOEXEC)) {
  watchers_.reserve(kMostWatchers);
  Watch(socket_->Fd(), EPOLLIN);
}

WatchedConsole::~WatchedConsole() {
  for (Watcher& watcher : watchers_) Push(watcher);
}

bool WatchedConsole::Watch(int fd, uint32_t events) {
  epoll_event event{};
  event.events = events;
  event.data.fd = fd;
  return epoll_ctl(epoll_.Get(), EPOLL_CTL_MOD, fd, &event) == 0 ||
         epoll_ctl(epoll_.Get(), EPOLL_CTL_ADD, fd, &event) == 0;
}

// One descriptor for every wait: the node's keyboard, the socket and its
// watchers all wake it.
pollfd WatchedConsole::InputPoll() {
  lookAgain_ = true;
  int fd = inner_.InputPoll().fd;
  if (fd != innerFd_) {
    if (innerFd_ >= 0) epoll_ctl(epoll_.Get(), EPOLL_CTL_DEL, innerFd_, nullptr);
    innerWatched_ = fd >= 0 && Watch(fd, EPOLLIN);  // epoll refuses a regular file
    innerFd_ = fd;
  }
  return {epoll_.Get(), POLLIN, 0};
}

// Nothing ready behind the one descriptor: neither the watchers nor the
// node's keyboard (when it is behind it too) need a look.
void WatchedConsole::InputPolled(const pollfd& polled) {
  if (polled.revents != 0) return;
  lookAgain_ = false;
  peeksSinceLook_ = 0;  // the wait was a look
  if (innerWatched_) inner_.InputPolled({innerFd_, POLLIN, 0});
}

// A watcher's keys come first once typed; the node's own keyboard has the
// rest. The key peeked is the key taken next.
const LocalKey* WatchedConsole::PeekKey() {
  if (lookAgain_ || ++peeksSinceLook_ >= kPeeksBetweenLooks) Service();
  if (!keys_.empty()) return &keys_.front();
  return inner_.PeekKey();
}

LocalKey WatchedConsole::TakeKey() {
  if (keys_.empty()) return inner_.TakeKey();
  LocalKey key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

size_t WatchedConsole::Unsent() const {
  size_t unsent = 0;
  for (const Watcher& watcher : watchers_) unsent += watcher.out.size();
  return unsent;
}

void WatchedConsole::Present() {
  inner_.Present();
  for (Watcher& watcher : watchers_) CatchUp(watcher);
  DropGone();
}

void WatchedConsole::SetCursorVisible(bool visible) {
  inner_.SetCursorVisible(visible);
  cursorVisible_ = visible;
  for (Watcher& watcher : watchers_) CatchUp(watcher);
}

// A tone is of its moment: a watcher still behind does not hear it later.
void WatchedConsole::Tone() {
  inner_.Tone();
  std::string frame;
  AppendTone(frame);
  for (Watcher& watcher : watchers_)
    if (watcher.out.empty()) Send(watcher, frame);
}

// Brings a watcher that has taken all it was sent up to the current
// screen; one still behind waits, so it holds at most one picture.
void WatchedConsole::CatchUp(Watcher& watcher) {
  if (watcher.gone || !watcher.out.empty()) return;
  std::string frames;
  if (watcher.cursorVisible != cursorVisible_)
    AppendCursorVisibility(watcher.cursorVisible = cursorVisible_, frames);
  AppendScreenFrames(Screen(), watcher.shown, frames);
  Send(watcher, frames);
}

void WatchedConsole::Service() {
  lookAgain_ = false;
  peeksSinceLook_ = 0;
  // One look at what is ready, rather than a call on every descriptor: a
  // node with nobody watching pays one system call a wait.
  epoll_event ready[kMostWatchers + 2];
  int count = epoll_wait(epoll_.Get(), ready, std::size(ready), 0);
  for (int i = 0; i < count; ++i) {
    int fd = ready[i].data.fd;
    if (fd == socket_->Fd()) AcceptWatchers();
    auto watcher = std::find_if(watchers_.begin(), watchers_.end(),
                                [fd](const Watcher& w) { return w.fd.Get() == fd; });
    if (watcher == watchers_.end()) continue;  // the node's own keyboard: its console reads it
    if (ready[i].events & ~EPOLLOUT) ReadKeys(*watcher);
    if (ready[i].events & EPOLLOUT) {
      Push(*watcher);
      CatchUp(*watcher);  // what changed while it was behind
    }
  }
  DropGone();
}

// A new watcher hears what the call is, then gets the whole screen.
void WatchedConsole::AcceptWatchers() {
  while (UniqueFd fd = socket_->AcceptWatcher()) {
    if (watchers_.size() >= kMostWatchers) {
      (void)!send(fd.Get(), kBusy.data(), kBusy.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      continue;
    }
    Watcher& watcher = watchers_.emplace_back();
    watcher.fd = std::move(fd);
    Watch(watcher.fd.Get(), EPOLLIN);
    std::string picture = describe_ ? StatusLine(describe_()) : StatusLine({});
    AppendCursorVisibility(watcher.cursorVisible = cursorVisible_, picture);
    AppendScreenFrames(Screen(), watcher.shown, picture);
    Send(watcher, picture);
  }
}

void WatchedConsole::ReadKeys(Watcher& watcher) {
  char buffer[256];
  for (size_t read = 0; !watcher.gone && read < kMostReadAtOnce; read += sizeof buffer) {
    ssize_t n = recv(watcher.fd.Get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      watcher.gone = true;  // detached, or the watcher's end is gone
      return;
    }
    bool ok = watcher.keys.Read(std::string_view(buffer, n), [this](const LocalKey& key) {
      // The shell is a way into this machine: never from a watcher.
      if (key.alt && key.ScanCode() == AltScanCode('j')) return;
      if (keys_.size() < kMostKeys) keys_.push_back(key);
    });
    if (!ok) watcher.gone = true;
  }
}

void WatchedConsole::Send(Watcher& watcher, std::string_view bytes) {
  if (watcher.gone || bytes.empty()) return;
  watcher.out.append(bytes);
  Push(watcher);
}

// Hands over what the socket takes now, without waiting; the rest waits
// for the socket to take more.
void WatchedConsole::Push(Watcher& watcher) {
  while (!watcher.gone && !watcher.out.empty()) {
    ssize_t n =
        send(watcher.fd.Get(), watcher.out.data(), watcher.out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) watcher.gone = true;
    if (n > 0) watcher.out.erase(0, static_cast<size_t>(n));
  }
  bool behind = !watcher.gone && !watcher.out.empty();
  if (behind != watcher.behind) {
    Watch(watcher.fd.Get(), behind ? EPOLLIN | EPOLLOUT : EPOLLIN);
    watcher.behind = behind;
  }
}

void WatchedConsole::DropGone() {
  std::erase_if(watchers_, [this](const Watcher& watcher) {
    if (!watcher.gone) return false;
    epoll_ctl(epoll_.Get(), EPOLL_CTL_DEL, watcher.fd.Get(), nullptr);
    return true;
  });
}
