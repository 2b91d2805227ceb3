#pragma once
// The sysop's console with watchers: the node's own console (a terminal,
// or none) goes on as before, and every sysop attached through the node's
// socket sees the same local screen and types on the same sysop key path.
// A watcher never slows the node: while its socket has not taken what it
// was sent, nothing more is queued for it; once it takes more, it gets what
// changed since its last picture. It is let go only when it is gone or
// sends what is no key.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "door/console.h"
#include "watch/node_socket.h"
#include "watch/watch_protocol.h"

class WatchedConsole : public Console {
 public:
  static constexpr size_t kMostWatchers = 8;
  static constexpr size_t kMostKeys = 64;

  // The socket is looked at after every wait that found it ready (or did
  // not look), and otherwise at every this many peeks since: a screen is a
  // hundred texts, and each peeks at the keys.
  static constexpr int kPeeksBetweenLooks = 256;

  WatchedConsole(Console& inner, std::unique_ptr<NodeSocket> socket);
  ~WatchedConsole() override;
  WatchedConsole(const WatchedConsole&) = delete;
  WatchedConsole& operator=(const WatchedConsole&) = delete;

  // What the node says of its call to each new connection.
  void DescribeWith(std::function<NodeStatus()> describe) { describe_ = std::move(describe); }
  size_t Watchers() const { return watchers_.size(); }
  // What the node holds for its watchers that their sockets have not taken.
  size_t Unsent() const;

  CellScreen& Screen() override { return inner_.Screen(); }
  const LocalKey* PeekKey() override;
  LocalKey TakeKey() override;
  void Present() override;
  pollfd InputPoll() override;
  void InputPolled(const pollfd& polled) override;
  // Its watchers' sockets are in the input's wait; the node's own terminal
  // is polled as it says.
  pollfd OutputPoll() override { return inner_.OutputPoll(); }
  std::optional<std::chrono::microseconds> TimeToKey() override { return inner_.TimeToKey(); }
  void SetCursorVisible(bool visible) override;
  void Tone() override;
  void ReleaseTerminal() override { inner_.ReleaseTerminal(); }
  void ReclaimTerminal() override { inner_.ReclaimTerminal(); }
  bool HasTerminal() const override { return inner_.HasTerminal(); }

 private:
  struct Watcher {
    Watcher() = default;
    UniqueFd fd;
    std::string out;  // sent to it but not yet taken
    KeyFrameReader keys;
    ShownScreen shown;          // the screen as its frames leave it
    bool cursorVisible = true;  // as its frames leave it
    bool gone = false;
    bool behind = false;  // the wait also wakes when its socket takes more
  };
  void Service();
  void AcceptWatchers();
  void ReadKeys(Watcher& watcher);
  void Send(Watcher& watcher, std::string_view bytes);
  void CatchUp(Watcher& watcher);
  void Push(Watcher& watcher);
  void DropGone();
  bool Watch(int fd, uint32_t events);

  Console& inner_;
  std::unique_ptr<NodeSocket> socket_;
  bool lookAgain_ = true;  // a wait may have ended for the socket's sake
  int peeksSinceLook_ = 0;
  std::function<NodeStatus()> describe_;
  UniqueFd epoll_;
  int innerFd_ = -1;           // the node's own keyboard, as last watched
  bool innerWatched_ = false;  // and behind the epoll descriptor
  std::vector<Watcher> watchers_;
  std::deque<LocalKey> keys_;  // the watchers' keys, in the order typed
  bool cursorVisible_ = true;
};
