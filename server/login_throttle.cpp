/*
 * Keeps two maps of failure counts, by folded name and by address, and turns each count into a
 * time before which no password should be checked. Failed() and Succeeded() change both maps;
 * NextTry() only reads them, and it is for the caller to wait.
 */
#include "server/login_throttle.h"

#include <algorithm>

#include "base/text.h"

namespace {

// Names count as the accounts do: letter case does not tell them apart.
std::string Folded(std::string_view name) {
  return UpperCase(name);
}

template <typename Map, typename Key>
LoginThrottle::Clock::time_point Until(const Map& counts, const Key& key) {
  auto found = counts.find(key);
  // An unknown key gives the clock's epoch, so it never outweighs a real wait in NextTry().
  return found == counts.end() ? LoginThrottle::Clock::time_point{} : found->second.until;
}

}  // namespace

template <typename Key>
void LoginThrottle::Fail(std::map<Key, Count>& counts, const Key& key, Clock::time_point now) {
  // Room is made only for a new key; one already kept is counted without pushing another out.
  if (counts.size() >= kKept && !counts.contains(key)) {
    // Those whose wait is long over go first; failing that, the one whose
    // wait ends soonest.
    std::erase_if(counts,
                  [&](const auto& entry) { return entry.second.until + kLongestDelay < now; });
    if (counts.size() >= kKept)
      counts.erase(std::min_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
        return a.second.until < b.second.until;
      }));
  }
  Count& count = counts[key];
  count.failures = std::min(count.failures + 1, 16);
  // Waits run 1, 2, 4, 8, 16, 32 seconds, then 60 in place of 64. Capping failures at 16 keeps the
  // shift at 15 or less.
  auto delay = std::min<Clock::duration>(kFirstDelay * (1 << (count.failures - 1)), kLongestDelay);
  count.until = now + delay;
}

LoginThrottle::Clock::time_point LoginThrottle::NextTry(std::string_view name,
                                                        const PeerAddress& address) const {
  return std::max(Until(names_, Folded(name)), Until(addresses_, address));
}

void LoginThrottle::Failed(std::string_view name, const PeerAddress& address,
                           Clock::time_point now) {
  Fail(names_, Folded(name), now);
  Fail(addresses_, address, now);
}

void LoginThrottle::Succeeded(std::string_view name, const PeerAddress& address) {
  names_.erase(Folded(name));
  addresses_.erase(address);
}
