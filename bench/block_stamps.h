#pragma once
// The moments a caller's reader thread saw the strike bar's blocks arrive,
// handed over to the benchmark as they come.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

class BlockStamps {
 public:
  using Stamp = std::chrono::steady_clock::time_point;

  void Add(Stamp stamp) {
    {
      std::lock_guard lock(mutex_);
      stamps_.push_back(stamp);
    }
    arrived_.notify_one();
  }
  // Waits until `count` stamps have come, then hands them over; fewer when
  // they do not come within `patience`.
  std::vector<Stamp> Take(size_t count, std::chrono::seconds patience) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, patience, [&] { return stamps_.size() >= count; });
    return std::exchange(stamps_, {});
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    stamps_.clear();
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Stamp> stamps_;
};
