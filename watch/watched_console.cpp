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

void WatchedConsole::Watch(int fd, uint32_t events) {
  epoll_event event{};
  event.events = events;
  event.data.fd = fd;
  if (epoll_ctl(epoll_.Get(), EPOLL_CTL_MOD, fd, &event) != 0)
    epoll_ctl(epoll_.Get(), EPOLL_CTL_ADD, fd, &event);
}

// One descriptor for every wait: the node's keyboard, the socket and its
// watchers all wake it.
pollfd WatchedConsole::InputPoll() {
  lookAgain_ = true;
  int fd = inner_.InputPoll().fd;
  if (fd != innerFd_) {
    if (innerFd_ >= 0) epoll_ctl(epoll_.Get(), EPOLL_CTL_DEL, innerFd_, nullptr);
    if (fd >= 0) Watch(fd, EPOLLIN);
    innerFd_ = fd;
  }
  return {epoll_.Get(), POLLIN, 0};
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

void WatchedConsole::Present() {
  inner_.Present();
  if (watchers_.empty()) return;
  std::string frames;
  AppendScreenFrames(Screen(), shown_, frames);
  Broadcast(frames);
  DropGone();
}

void WatchedConsole::SetCursorVisible(bool visible) {
  inner_.SetCursorVisible(visible);
  cursorVisible_ = visible;
  std::string frame;
  AppendCursorVisibility(visible, frame);
  Broadcast(frame);
}

void WatchedConsole::Tone() {
  inner_.Tone();
  std::string frame;
  AppendTone(frame);
  Broadcast(frame);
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
    if (ready[i].events & EPOLLOUT) Push(*watcher);
  }
  DropGone();
}

// A new watcher hears what the call is, then gets the whole screen; the
// others first get what changed before it came, so all stay alike.
void WatchedConsole::AcceptWatchers() {
  while (UniqueFd fd = socket_->AcceptWatcher()) {
    if (watchers_.size() >= kMostWatchers) {
      (void)!send(fd.Get(), kBusy.data(), kBusy.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      continue;
    }
    std::string changes;
    AppendScreenFrames(Screen(), shown_, changes);
    Broadcast(changes);
    std::string picture = describe_ ? StatusLine(describe_()) : StatusLine({});
    ShownScreen fresh;
    AppendCursorVisibility(cursorVisible_, picture);
    AppendScreenFrames(Screen(), fresh, picture);
    const int watched = fd.Get();
    watchers_.push_back({std::move(fd), {}, {}, false, false});
    Watch(watched, EPOLLIN);
    Send(watchers_.back(), picture);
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
  if (watcher.out.size() > kMaxBehind) {
    watcher.gone = true;  // it has stopped taking the screen: let it go
    return;
  }
  Push(watcher);
}

void WatchedConsole::Broadcast(std::string_view bytes) {
  for (Watcher& watcher : watchers_) Send(watcher, bytes);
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
