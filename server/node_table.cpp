/*
 * Keeps one optional slot for each node number, so that a taken number is a filled slot and the
 * queries are scans over the slots.
 */
#include "server/node_table.h"

#include <algorithm>

std::vector<int> NodeTable::FreeNumbers() const {
  std::vector<int> free;
  for (size_t i = 0; i < slots_.size(); ++i)
    if (!slots_[i]) free.push_back(first_ + static_cast<int>(i));
  return free;
}

void NodeTable::Start(NodeCall call) {
  // With first_ at 5, node 7 goes into slot 2; a number outside the table makes at() throw
  // std::out_of_range.
  slots_.at(static_cast<size_t>(call.node - first_)) = std::move(call);
}

std::optional<NodeCall> NodeTable::End(pid_t pid) {
  for (std::optional<NodeCall>& slot : slots_)
    if (slot && slot->pid == pid) {
      std::optional<NodeCall> call = std::move(slot);
      // A moved-from optional still counts as filled, so without the reset the number would stay
      // taken.
      slot.reset();
      return call;
    }
  return std::nullopt;
}

int NodeTable::CountFrom(const PeerAddress& address) const {
  return static_cast<int>(std::count_if(slots_.begin(), slots_.end(), [&](const auto& slot) {
    return slot && slot->address == address;
  }));
}

std::vector<pid_t> NodeTable::Pids() const {
  std::vector<pid_t> pids;
  for (const std::optional<NodeCall>& slot : slots_)
    if (slot) pids.push_back(slot->pid);
  return pids;
}

std::vector<NodeCall*> NodeTable::Calls() {
  std::vector<NodeCall*> calls;
  for (std::optional<NodeCall>& slot : slots_)
    if (slot) calls.push_back(&*slot);
  return calls;
}
