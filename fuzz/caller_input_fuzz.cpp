// Fuzzes the whole path of the caller's bytes: a socket, the telnet filter
// (in the mode the first byte picks), the key decoder, and the door's key
// reads and edited lines, the input repeated into a flood when the first
// byte asks, from a caller who may never read. Every line read keeps
// within its length, every key is one byte or a scan-code pair, no more
// keys come out than bytes went in, the link holds no more than its limits
// whatever arrives, and the call always ends as a silent (or stalled)
// caller's does, with status 0. `make fuzz` builds and runs it
// (build-fuzz/caller_input_fuzz takes libFuzzer's options).
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "door/door_end.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_door.h"
#include "link/fd_link.h"

namespace {

// The caller's line, counting the bytes it hands the door.
class WatchedLink : public FdLink {
 public:
  using FdLink::FdLink;
  using FdLink::Queued;
  std::optional<unsigned char> Receive() override {
    auto byte = FdLink::Receive();
    if (byte) ++handed;
    return byte;
  }
  size_t handed = 0;
};

constexpr size_t kFlood = 16 * 1024;  // past every limit of the link

void Drain(int fd) {
  char buffer[65536];
  while (recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
  }
}

// Bytes sent that the door's side has not read from the socket yet.
size_t InSocket(int fd) {
  int waiting = 0;
  return ioctl(fd, FIONREAD, &waiting) == 0 ? static_cast<size_t>(waiting) : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  LineCoding coding{.telnet = static_cast<TelnetMode>(data[0] % 3), .utf8 = (data[0] & 4) != 0};
  bool flood = (data[0] & 0x18) == 0x18;              // the input, again and again
  bool neverReads = (data[0] & 16) != 0;              // the caller takes none of the output
  int maxLength = static_cast<int8_t>(data[1]) % 40;  // negative: upper-cased
  std::string_view body(reinterpret_cast<const char*>(data + 2), size - 2);
  std::string bytes(body);
  while (flood && bytes.size() + body.size() <= kFlood) bytes += body;

  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) std::abort();
  int caller = pair[0], door = pair[1];
  int small = 4096;  // a line that pushes back soon on a caller who never reads
  setsockopt(door, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  int roomy = 4 * kFlood;
  setsockopt(caller, SOL_SOCKET, SO_SNDBUF, &roomy, sizeof roomy);
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = send(caller, bytes.data() + sent, bytes.size() - sent, MSG_DONTWAIT);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  {
    auto owned = std::make_unique<WatchedLink>(door, door, coding);
    WatchedLink* link = owned.get();
    FuzzDoor call(std::move(owned));
    // Whatever the link holds stays within its limits; what it read from
    // the socket and has not handed on is at most what it may hold.
    auto bounded = [&] {
      FUZZ_CHECK(link->Queued() <= FdLink::kQueuedLimit + FdLink::kReceivedLimit);
      if (coding.telnet == TelnetMode::kOff)
        FUZZ_CHECK(sent - InSocket(door) - link->handed <= FdLink::kReceivedLimit);
    };
    // The caller never types again: every wait is a long silence.
    call.clock.onWait = [&](std::chrono::microseconds) {
      if (!neverReads) Drain(caller);
      call.clock.Advance(std::chrono::seconds(20));
    };
    try {
      for (int round = 0;; ++round) {
        std::string key = call.door->DoorGetKey();
        bounded();
        FUZZ_CHECK(key.size() == 1 || (key.size() == 2 && key[0] == '\0'));
        std::string line;
        int length = maxLength;
        call.door->DoorInputLine("? ", round % 2 ? "\x1b[44m" : "", line, length);
        bounded();
        FUZZ_CHECK(length == std::abs(maxLength));
        FUZZ_CHECK(line.size() <= static_cast<size_t>(length));
        FUZZ_CHECK(line.find('\r') == std::string::npos);
        // A key and an ENTER took two bytes at least: nothing the caller
        // sent is read as more than it was (an inflated stream would be).
        FUZZ_CHECK(2 * static_cast<size_t>(round + 1) <= sent);
      }
    } catch (const DoorEnd& end) {
      FUZZ_CHECK(end.status == 0);
    }
  }
  close(caller);
  close(door);
  return 0;
}
