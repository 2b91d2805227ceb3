// The real binary against hostile callers over a real socket: floods,
// telnet talk split at every byte, a caller who stops reading or half
// closes the line. Whatever arrives, the door's memory and processor time
// stay bounded and the call ends; a hang-up reaches the caller even though
// the BBS still holds its copy of the socket.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <random>

#include "support/hostile_call.h"

using namespace std::chrono_literals;
using namespace std::string_literals;
using Steady = std::chrono::steady_clock;

namespace {

// How long each flood lasts; SANDREAVERS_FLOOD_SECONDS makes it a soak.
std::chrono::milliseconds FloodTime() {
  const char* seconds = std::getenv("SANDREAVERS_FLOOD_SECONDS");
  return seconds ? std::chrono::milliseconds(std::atoi(seconds) * 1000) : 2000ms;
}

// Memory a call may take on over what it held at the main menu, and all told
// (the sanitizers' own memory aside).
constexpr double kGrowthLimitMb = 8;
constexpr double kCallLimitMb = 32;
// Processor time a flood may take, as a share of its time.
constexpr double kFloodCpuShare = 0.5;

void FloodWith(HostileCall& call, const std::function<std::string()>& next, bool reads) {
  std::string ignored;
  for (auto end = Steady::now() + FloodTime(); Steady::now() < end;) {
    std::string chunk = next();
    if (call.SendSome(chunk) < chunk.size()) std::this_thread::sleep_for(5ms);
    if (reads) call.ReadsAll(ignored);
  }
}

std::function<std::string()> Repeated(std::string bytes, int times) {
  std::string chunk;
  for (int i = 0; i < times; ++i) chunk += bytes;
  return [chunk] { return chunk; };
}

std::function<std::string()> RandomBytes(unsigned seed) {
  auto engine = std::make_shared<std::mt19937>(seed);
  return [engine] {
    std::string chunk(4096, '\0');
    for (char& byte : chunk) byte = static_cast<char>((*engine)() & 0xff);
    return chunk;
  };
}

// COMPRESS2's start, then zlib data that would inflate a thousandfold.
std::string CompressionBomb() {
  std::string bomb = "\xff\xfa\x56\xff\xf0"s;
  z_stream z{};
  deflateInit(&z, Z_BEST_COMPRESSION);
  std::string zeros(1 << 16, '\0');
  char out[1 << 16];
  for (int i = 0; i <= 1024; ++i) {  // 64 MB of nothing
    z.next_in = reinterpret_cast<Bytef*>(zeros.data());
    z.avail_in = i < 1024 ? static_cast<uInt>(zeros.size()) : 0;
    do {
      z.next_out = reinterpret_cast<Bytef*>(out);
      z.avail_out = sizeof out;
      deflate(&z, i < 1024 ? Z_NO_FLUSH : Z_FINISH);
      bomb.append(out, sizeof out - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return bomb;
}

void SendWhole(HostileCall& call, const std::string& bytes) {
  std::string ignored;
  for (size_t sent = 0; sent < bytes.size();) {
    sent += call.SendSome(std::string_view(bytes).substr(sent));
    call.ReadsAll(ignored);
    std::this_thread::sleep_for(1ms);
  }
  std::this_thread::sleep_for(500ms);
}

// The caller asks for screen after screen (the closed section and the main
// menu in turn, each key after the menu has flushed typed-ahead ones) and
// reads none of them, until the door's socket holds output it cannot send.
void StopReading(HostileCall& call) {
  int key = 0;
  for (auto end = Steady::now() + 10s; Steady::now() < end && call.DoorOutputHeld() < 4096;) {
    call.SendSome(key++ % 2 ? "z" : "b");
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_GE(call.DoorOutputHeld(), 4096u) << "the door's output never stalled";
  std::this_thread::sleep_for(500ms);
}

void CallerHangsUp(HostileCall& call) {
  close(call.caller);
  call.caller = -1;
}

void Nothing(HostileCall&) {}

struct Case {
  const char* name;  // the test's
  const char* what;
  std::function<void(HostileCall&)> act;     // what the caller (or the sysop) does
  std::function<void(HostileCall&)> finish;  // what must end the call from there
  bool flood = false;                        // its processor time is bounded
  bool hangsUp = false;  // the door hangs up: the caller sees the end, BBS copy or not
  int minutes = 42;
};
// The floods run without a local screen: what they measure is the line's
// cost, not the drawing of the sysop's screen.

const Case kCases[] = {
    {"IacDoNeverReading", "IAC DO 99 over and over, never reading",
     [](HostileCall& c) { FloodWith(c, Repeated("\xff\xfd\x63"s, 1000), false); }, CallerHangsUp,
     true},
    {"NulsAtTheDoctorNeverReading", "NUL bytes at the doctor's prompt, never reading",
     [](HostileCall& c) {
       WriteAll(c.caller, "d");
       std::this_thread::sleep_for(200ms);
       FloodWith(c, Repeated("\0"s, 4096), false);
     },
     CallerHangsUp, true},
    {"CompressionNeverNegotiated", "compression never negotiated",
     [](HostileCall& c) { SendWhole(c, CompressionBomb()); }, CallerHangsUp, true},
    {"RandomBytesRead", "random bytes, read",
     [](HostileCall& c) { FloodWith(c, RandomBytes(1), true); }, CallerHangsUp, true},
    {"RandomBytesNeverReading", "random bytes, never reading",
     [](HostileCall& c) { FloodWith(c, RandomBytes(2), false); }, CallerHangsUp, true},
    {"TelnetTalkByteByByteThenQuit", "telnet talk split at every byte, then the caller quits",
     [](HostileCall& c) {
       c.SendByteByByte(
           "\xff\xfd\x01\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0"
           "\xff\xfa\x18\x00"
           "ansi\xff\xf0\xff\xfe\x00\xff\xf1\r\n"s);
       // The line end rings at the menu, which comes again (as it stands)
       // and discards what was typed before it: the quit waits for it.
       std::string seen;
       EXPECT_TRUE(ReadUntil(c.caller, seen, "\a")) << seen;
       c.SendByteByByte("q");
       EXPECT_TRUE(ReadUntil(c.caller, seen, "return to")) << seen;
       WriteAll(c.caller, "x");
     },
     Nothing},
    {"CallerClosesItsSendingHalf", "the caller closes its sending half",
     [](HostileCall& c) { shutdown(c.caller, SHUT_WR); }, Nothing},
    {"SigtermWhileNotReading", "SIGTERM while the caller does not read", StopReading,
     [](HostileCall& c) { c.Signal(SIGTERM); }},
    {"SighupWhileNotReading", "SIGHUP while the caller does not read", StopReading,
     [](HostileCall& c) { c.Signal(SIGHUP); }},
    {"SysopAltXWhileNotReading", "the sysop's Alt-X while the caller does not read", StopReading,
     [](HostileCall& c) { c.SysopTypes("\x1bx"); }},
    {"SysopAltHWhileNotReading", "the sysop's Alt-H while the caller does not read", StopReading,
     [](HostileCall& c) { c.SysopTypes("\x1bh"); }, false, true},
    // Five minutes, and the sysop's Alt-minus five times: the time is up.
    {"TimeLimitWhileNotReading", "the time limit while the caller does not read", StopReading,
     [](HostileCall& c) { c.SysopTypes("\x1b-\x1b-\x1b-\x1b-\x1b-"); }, false, true, 5},
};

// From the moment the call must end to its end, on a loaded machine.
constexpr auto kEndsWithin = 15s;

// The door under test: this build's, or the one SANDREAVERS_RELEASE_DOOR
// names (a build without the sanitizers, whose memory is the door's own).
std::string DoorUnderTest() {
  const char* release = std::getenv("SANDREAVERS_RELEASE_DOOR");
  return release ? release : SANDREAVERS_BINARY;
}

bool DoorIsSanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return !std::getenv("SANDREAVERS_RELEASE_DOOR");
#else
  return false;
#endif
}

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.what;
}

struct HostileCaller : ::testing::TestWithParam<Case> {};

TEST_P(HostileCaller, EndsWithItsMemoryAndProcessorBounded) {
  const Case& c = GetParam();
  HostileCall call(c.minutes, !c.flood, DoorUnderTest());
  ASSERT_TRUE(call.ToMainMenu());
  Usage before = call.Used();
  auto started = Steady::now();
  c.act(call);
  std::chrono::duration<double> acted = Steady::now() - started;
  Usage after = call.Used();
  auto ending = Steady::now();
  c.finish(call);
  if (c.hangsUp) {
    EXPECT_TRUE(call.CallerSeesTheEnd(kEndsWithin)) << "the line is still connected";
  }
  EXPECT_EQ(call.WaitForEnd(kEndsWithin), 0);
  std::chrono::duration<double> ended = Steady::now() - ending;
  double cpuShare = (after.cpuSeconds - before.cpuSeconds) / acted.count();
  std::printf("%-72s peak %5.1f MB (menu %5.1f MB), CPU %3.0f%%, ended in %4.1f s\n", c.what,
              call.PeakRssMb(), call.MenuRssMb(), 100 * cpuShare, ended.count());
  EXPECT_LT(call.PeakRssMb() - call.MenuRssMb(), kGrowthLimitMb);
  if (!DoorIsSanitized()) {
    EXPECT_LT(call.PeakRssMb(), kCallLimitMb);
  }
  if (c.flood) {
    EXPECT_LT(cpuShare, kFloodCpuShare);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileCaller, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
