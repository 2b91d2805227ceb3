#pragma once
// Connections to the server that never finish their handshake: each
// connects from its own address, sends the start of an RLogin handshake and
// renews itself four times a second, and at once when the server closes
// it. A thread keeps them going until the object is destroyed.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

class SlowOpenings {
 public:
  // One opening from each of `from` (loopback addresses) to the port.
  SlowOpenings(int port, std::vector<std::string> from);
  ~SlowOpenings();
  SlowOpenings(const SlowOpenings&) = delete;
  SlowOpenings& operator=(const SlowOpenings&) = delete;

  // How many of them the server has closed so far.
  int ClosedByTheServer() const { return closedByServer_; }

 private:
  struct Slot {
    int fd = -1;
    bool sent = false;
    std::chrono::steady_clock::time_point opened;
  };
  void Open(size_t i);
  void Run();

  int port_;
  std::vector<Slot> slots_;
  std::vector<std::string> from_;
  std::atomic<bool> stop_{false};
  std::atomic<int> closedByServer_{0};
  std::thread thread_;
};

// The hogs of a BBS's own address and its network: 16 openings from
// 127.0.0.1, 16 from each of 127.0.0.2-5 (one /24 with it), and 4 from each
// of 16 other networks (127.1.0.1 ... 127.16.0.1), enough to fill every
// address's openings at once.
std::vector<std::string> HogAddresses();
