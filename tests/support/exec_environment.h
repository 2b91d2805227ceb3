#pragma once
// The environment for a child that is about to exec, made before the fork:
// a test's other threads may hold the allocator's lock at that moment, so
// the child must not allocate until it has exec'd.
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

class ExecEnvironment {
 public:
  // This process's environment with `name` set to `value`.
  ExecEnvironment(std::string_view name, std::string_view value) {
    const std::string prefix = std::string(name) + "=";
    entries_.push_back(prefix + std::string(value));
    for (char** entry = environ; *entry; ++entry)
      if (!std::string_view(*entry).starts_with(prefix)) entries_.emplace_back(*entry);
    for (std::string& entry : entries_) pointers_.push_back(entry.data());
    pointers_.push_back(nullptr);
  }
  char* const* Pointers() const { return pointers_.data(); }

 private:
  std::vector<std::string> entries_;
  std::vector<char*> pointers_;
};
