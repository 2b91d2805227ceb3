/*
 * Keeps one unfinished connection to the server for each address in the list. The constructor's
 * thread opens them all, then loops over poll: a slot is sent its opening bytes once, opened again
 * when its renewal is due, and counted and opened again when the server ends it. The slots belong
 * to that thread until the destructor has joined it.
 */
#include "support/slow_openings.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr auto kRenewal = 250ms;

// Dropped with a reset, so that a flood of renewals leaves no TIME_WAIT.
void Drop(int& fd) {
  if (fd < 0) return;
  linger reset{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  close(fd);
  fd = -1;
}

}  // namespace

// slots_ is declared before from_, so it takes its size before the list is moved away, and thread_
// comes last, so Run finds the other members built.
SlowOpenings::SlowOpenings(int port, std::vector<std::string> from)
    : port_(port), slots_(from.size()), from_(std::move(from)), thread_([this] { Run(); }) {}

SlowOpenings::~SlowOpenings() {
  stop_ = true;
  thread_.join();
  for (Slot& slot : slots_) Drop(slot.fd);
}

void SlowOpenings::Open(size_t i) {
  Slot& slot = slots_[i];
  Drop(slot.fd);
  slot = {socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0), false,
          std::chrono::steady_clock::now()};
  sockaddr_in address{};
  address.sin_family = AF_INET;
  inet_pton(AF_INET, from_[i].c_str(), &address.sin_addr);
  (void)!bind(slot.fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  // The bind used port 0, so the system chose the source port; the same structure now names the
  // server.
  address.sin_port = htons(static_cast<uint16_t>(port_));
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  (void)!connect(slot.fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
}

void SlowOpenings::Run() {
  for (size_t i = 0; i < slots_.size(); ++i) Open(i);
  while (!stop_) {
    std::vector<pollfd> fds;
    // fds[i] stands for slot i. POLLOUT is dropped once the bytes are sent, or poll would keep
    // returning at once for a writable socket.
    for (const Slot& slot : slots_)
      fds.push_back({slot.fd, static_cast<short>(POLLIN | (slot.sent ? 0 : POLLOUT)), 0});
    poll(fds.data(), fds.size(), 10);
    for (size_t i = 0; i < slots_.size(); ++i) {
      Slot& slot = slots_[i];
      if (fds[i].revents & (POLLIN | POLLERR | POLLHUP)) {
        ++closedByServer_;
        Open(i);
      } else if (std::chrono::steady_clock::now() - slot.opened > kRenewal) {
        Open(i);
      } else if ((fds[i].revents & POLLOUT) && !slot.sent) {
        slot.sent = send(slot.fd, "\0bbs\0Slo", 8, MSG_NOSIGNAL) == 8;
      }
    }
  }
}

// Comes to 16 + 4 * 16 + 16 * 4 = 144 entries, one slot each.
std::vector<std::string> HogAddresses() {
  std::vector<std::string> from(16, "127.0.0.1");
  for (int host = 2; host <= 5; ++host)
    from.resize(from.size() + 16, "127.0.0." + std::to_string(host));
  for (int network = 1; network <= 16; ++network)
    from.resize(from.size() + 4, "127." + std::to_string(network) + ".0.1");
  return from;
}
