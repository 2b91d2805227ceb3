// Fuzzes the whole path of the caller's bytes: a socket, the telnet filter
// (when the first byte asks for it), the key decoder, and the door's key
// reads and edited lines. Every line read keeps within its length, every
// key is one byte or a scan-code pair, no more keys come out than bytes
// went in, and the call always ends the way a
// silent caller's does: the inactivity time-out, status 0. `make fuzz`
// builds and runs it (build-fuzz/caller_input_fuzz takes libFuzzer's
// options).
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "door/door_end.h"
#include "door/fd_link.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_door.h"

namespace {

void Drain(int fd) {
  char buffer[65536];
  while (recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  TelnetMode telnet = !(data[0] & 1)  ? TelnetMode::kOff
                      : (data[0] & 4) ? TelnetMode::kAnswer
                                      : TelnetMode::kNegotiate;
  LineCoding coding{.telnet = telnet, .utf8 = (data[0] & 2) != 0};
  int maxLength = static_cast<int8_t>(data[1]) % 40;  // negative: upper-cased
  std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);

  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) std::abort();
  int caller = pair[0], door = pair[1];
  FUZZ_CHECK(send(caller, bytes.data(), bytes.size(), MSG_DONTWAIT) ==
             static_cast<ssize_t>(bytes.size()));
  {
    FuzzDoor call(std::make_unique<FdLink>(door, door, coding));
    // The caller never types again: every wait is a long silence, read
    // away so the door's output never fills the socket.
    call.clock.onWait = [&](std::chrono::microseconds) {
      Drain(caller);
      call.clock.Advance(std::chrono::seconds(20));
    };
    try {
      for (int round = 0;; ++round) {
        std::string key = call.door->DoorGetKey();
        FUZZ_CHECK(key.size() == 1 || (key.size() == 2 && key[0] == '\0'));
        std::string line;
        int length = maxLength;
        call.door->DoorInputLine("? ", round % 2 ? "\x1b[44m" : "", line, length);
        FUZZ_CHECK(length == std::abs(maxLength));
        FUZZ_CHECK(line.size() <= static_cast<size_t>(length));
        FUZZ_CHECK(line.find('\r') == std::string::npos);
        // A key and an ENTER took two bytes at least: nothing the caller
        // sent is read as more than it was (an inflated stream would be).
        FUZZ_CHECK(2 * static_cast<size_t>(round + 1) <= bytes.size());
      }
    } catch (const DoorEnd& end) {
      FUZZ_CHECK(end.status == 0);
    }
  }
  close(caller);
  close(door);
  return 0;
}
