#include "server/node_table.h"

#include <algorithm>

std::optional<int> NodeTable::FreeNumber() const {
  auto free = std::find(slots_.begin(), slots_.end(), std::nullopt);
  if (free == slots_.end()) return std::nullopt;
  return static_cast<int>(free - slots_.begin()) + 1;
}

void NodeTable::Start(NodeCall call) {
  slots_.at(call.node - 1) = std::move(call);
}

std::optional<NodeCall> NodeTable::End(pid_t pid) {
  for (std::optional<NodeCall>& slot : slots_)
    if (slot && slot->pid == pid) {
      std::optional<NodeCall> call = std::move(slot);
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
