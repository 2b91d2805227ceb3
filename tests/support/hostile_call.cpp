/*
 * Plays a caller against the real door over a loopback TCP connection with small buffers, and
 * measures what the door's process uses. The constructor makes both ends of the connection, starts
 * the door with its end as descriptor 3, and starts a thread that drains the sysop's terminal and
 * tracks the memory peak. The test then sends, reads or leaves output unread on `caller`, while
 * `bbsCopy` lets it look at the door's side of the same socket.
 */
#include "support/hostile_call.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "support/game_directory.h"

namespace {

// A small window on both sides, so a caller who stops reading stalls the
// door within a few screens.
constexpr int kSmallBuffer = 8192;

void SetBuffer(int fd, int option) {
  int size = kSmallBuffer;
  setsockopt(fd, SOL_SOCKET, option, &size, sizeof size);
}

// The 3 on the second line is the descriptor number the constructor gives the door's socket, so
// the two must change together. The minutes are the ninth line.
std::string Door32Minutes(int minutes) {
  return "2\r\n3\r\n38400\r\nTest BBS\r\n7\r\nJohn Smith\r\nBlade\r\n100\r\n" +
         std::to_string(minutes) + "\r\n1\r\n1\r\n";
}

}  // namespace

Usage UsageOf(pid_t pid) {
  Usage usage;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Name:", 0) == 0) usage.door = line == "Name:\tsandreavers";
    // The figure is in kB, and stod skips the blanks before it and stops at the unit: 20480 kB
    // becomes 20.
    if (line.rfind("VmRSS:", 0) == 0) usage.rssMb = std::stod(line.substr(6)) / 1024;
    if (line.rfind("VmHWM:", 0) == 0) usage.peakRssMb = std::stod(line.substr(6)) / 1024;
  }
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  // One line; read through the stream, which turns a process that ends
  // under the read into no line instead of an exception.
  std::string text;
  std::getline(stat, text);
  // The process name stands in parentheses and may itself hold blanks or a ')', so fields are
  // counted from the last one: what follows it is field 3.
  size_t paren = text.rfind(')');
  if (paren == std::string::npos) return usage;
  std::istringstream fields(text.substr(paren + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; fields >> field && i <= 15; ++i)
    if (i == 14 || i == 15) ticks += std::stod(field);  // utime, stime
  // Clock ticks to seconds: 150 user and 50 system ticks at 100 a second make 2.0.
  usage.cpuSeconds = ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
  return usage;
}

HostileCall::HostileCall(int minutes, bool sysopTerminal, const std::string& binary) {
  dir.Write("DOOR32.SYS", Door32Minutes(minutes));
  Listener listener;
  caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Set before the connect, since TCP settles its window scaling during the handshake.
  SetBuffer(caller, SO_RCVBUF);
  int on = 1;
  setsockopt(caller, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(listener.port));
  if (connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("no loopback connection");
  int doorEnd = listener.Accept();
  SetBuffer(doorEnd, SO_SNDBUF);
  // A second descriptor for the same socket, so its queue can still be asked about once doorEnd is
  // closed below. While it is open, the door's exit alone does not close the connection; a
  // shutdown of the socket does end it for the caller.
  bbsCopy = dup(doorEnd);
  std::map<int, int> fds{{3, doorEnd}};
  if (sysopTerminal) fds.insert({{0, sysop_.slave}, {1, sysop_.slave}, {2, sysop_.slave}});
  // The BBS hands down its caller's own connection, which here comes from
  // the loopback address.
  door_ =
      std::make_unique<Process>(DoorBinary({"-D", "DOOR32.SYS", "--no-relay"}, dir, fds, binary));
  pid_ = door_->pid;
  close(doorEnd);
  close(sysop_.slave);
  sysop_.slave = -1;
  watch_ = std::thread([this] {
    char buffer[4096];
    while (!stop_) {
      // Until the child has exec'd it is a copy of the test, whose memory must not count as the
      // door's.
      if (Usage now = UsageOf(pid_); now.door && now.peakRssMb > peakRssMb_)
        peakRssMb_ = now.peakRssMb;
      pollfd state{sysop_.master, POLLIN, 0};
      // Once nobody holds the terminal's other side, poll returns at once and the read fails; the
      // sleep keeps the loop from spinning.
      if (poll(&state, 1, 20) > 0 && read(sysop_.master, buffer, sizeof buffer) <= 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
}

HostileCall::~HostileCall() {
  // The thread uses pid_ and the sysop's terminal, so it is stopped and joined before the door and
  // the descriptors go.
  stop_ = true;
  watch_.join();
  door_.reset();
  if (caller >= 0) close(caller);
  close(bbsCopy);
}

bool HostileCall::ToMainMenu() {
  std::string seen;
  bool there = PlayToMainMenu(caller, seen);
  menuRssMb_ = Used().rssMb;
  return there;
}

size_t HostileCall::SendSome(std::string_view bytes) {
  // A full line and a broken connection both come back as 0, and MSG_NOSIGNAL keeps the latter
  // from raising SIGPIPE in the test.
  ssize_t n = send(caller, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

void HostileCall::SendByteByByte(std::string_view bytes) {
  for (char byte : bytes) {
    WriteAll(caller, std::string(1, byte));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // each its own packet
  }
}

void HostileCall::SysopTypes(std::string_view keys) {
  WriteAll(sysop_.master, std::string(keys));
}

void HostileCall::ReadsAll(std::string& seen) {
  char buffer[65536];
  ssize_t n;
  // Takes what has arrived by now and returns, so a caller who is to keep reading must call this
  // repeatedly.
  while ((n = recv(caller, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
    seen.append(buffer, static_cast<size_t>(n));
}

int HostileCall::WaitForEnd(std::chrono::milliseconds limit) {
  return door_->Wait(limit);
}

size_t HostileCall::DoorOutputHeld() const {
  int held = 0;
  // Counts what is still in the door's send queue; bytes already waiting in the caller's receive
  // buffer are not included.
  return ioctl(bbsCopy, TIOCOUTQ, &held) == 0 && held > 0 ? static_cast<size_t>(held) : 0;
}

bool HostileCall::Running() {
  return door_->Running();
}

bool HostileCall::CallerSeesTheEnd(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  char buffer[65536];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd state{caller, POLLIN, 0};
    if (left.count() <= 0 || poll(&state, 1, static_cast<int>(left.count())) <= 0) return false;
    ssize_t n = recv(caller, buffer, sizeof buffer, 0);
    if (n <= 0) return true;  // the end of the connection, or its reset
  }
}
