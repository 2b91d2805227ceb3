#pragma once
// Failed logins slow the next try, per account name and per address: each
// failure doubles the wait before the next password is checked (from one
// second, to a minute at most), and a login that succeeds clears its name's
// and address's count. Names and addresses are kept for a while after
// their last failure, a bounded number of them.
#include <chrono>
#include <map>
#include <string>
#include <string_view>

#include "server/peer_address.h"

class LoginThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kFirstDelay = std::chrono::seconds(1);
  static constexpr auto kLongestDelay = std::chrono::seconds(60);
  static constexpr size_t kKept = 4096;  // of each kind

  // When a password of this name from this address may next be checked.
  Clock::time_point NextTry(std::string_view name, const PeerAddress& address) const;
  void Failed(std::string_view name, const PeerAddress& address, Clock::time_point now);
  void Succeeded(std::string_view name, const PeerAddress& address);

 private:
  struct Count {
    int failures = 0;
    Clock::time_point until{};
  };
  template <typename Key>
  static void Fail(std::map<Key, Count>& counts, const Key& key, Clock::time_point now);
  std::map<std::string, Count> names_;
  std::map<PeerAddress, Count> addresses_;
};
