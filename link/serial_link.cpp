#include "link/serial_link.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "base/unique_fd.h"
#include "link/raw_terminal.h"
#include "link/socket_link.h"

namespace {

int OpenDevice(const std::string& device) {
  UniqueFd fd{open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)};
  if (!fd) throw LinkError(device + ": " + std::strerror(errno));
  if (!isatty(fd.Get())) throw LinkError(device + ": " + std::strerror(ENOTTY));
  return fd.Release();
}

int CheckedTerminal(int fd) {
  if (!isatty(fd)) throw LinkError(DescriptorError(fd, errno == EBADF ? EBADF : ENOTTY));
  fcntl(fd, F_SETFD, FD_CLOEXEC);  // the sysop's shell is no place for the caller's line
  return fd;
}

// The line's output speed; a speed that cannot be read counts as 2400 bit/s.
int64_t BitsPerSecond(int fd) {
  constexpr std::pair<speed_t, int64_t> kSpeeds[] = {
      {B300, 300},       {B1200, 1200},     {B2400, 2400},     {B4800, 4800},
      {B9600, 9600},     {B19200, 19200},   {B38400, 38400},   {B57600, 57600},
      {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
  };
  termios line{};
  if (tcgetattr(fd, &line) == 0)
    for (auto [code, bits] : kSpeeds)
      if (cfgetospeed(&line) == code) return bits;
  return 2400;
}

}  // namespace

// The BBS set the line's speed, parity and flow control; the door's raw
// input leaves them as they are and puts back all it changed.
SerialLink::SerialLink(const std::string& device, LineCoding coding)
    : SerialLink(OpenDevice(device), coding) {}

SerialLink::SerialLink(int fd, LineCoding coding)
    : FdLink(UniqueFd(CheckedTerminal(fd)), coding), saved_(MakeRawInput(fd)) {}

SerialLink::~SerialLink() {
  Close();
}

// A device that knows its modem lines reports DCD; one that does not (a
// pseudo-terminal) reports a hang-up when its other side closes.
bool SerialLink::Carrier() {
  int lines = 0;
  if (FdLink::Carrier() && ioctl(inFd_, TIOCMGET, &lines) == 0 && !(lines & TIOCM_CAR))
    LoseCarrier();
  return FdLink::Carrier();
}

void SerialLink::SetDtr(bool raised) {
  int dtr = TIOCM_DTR;
  ioctl(inFd_, raised ? TIOCMBIS : TIOCMBIC, &dtr);
}

// From what the kernel still holds and the line's speed; once it holds
// nothing, the last bytes may still be in the UART, which says when its
// transmitter is empty. (tcdrain would wait for that too, but without a
// bound: a modem holding CTS low keeps it waiting. The door's own wait
// watches the carrier and gives up.) A device that cannot say (a
// pseudo-terminal, some USB adapters) counts as sent once the kernel's
// queue is empty.
std::chrono::microseconds SerialLink::TimeToDrain() {
  constexpr int64_t kBitsPerByte = 10;  // a start bit, eight data bits, a stop bit
  OutputEmpty();                        // hands the line what it takes by now
  int64_t left = static_cast<int64_t>(Queued() + Unsent());
  int status = 0;
  if (left == 0 && ioctl(inFd_, TIOCSERGETLSR, &status) == 0 && !(status & TIOCSER_TEMT)) left = 1;
  return std::chrono::microseconds(left * kBitsPerByte * 1'000'000 / BitsPerSecond(inFd_));
}

// The door has waited (with a bound) for the output to drain: whatever is
// still held is dropped rather than waited for without end.
void SerialLink::Release() {
  if (Unsent() == 0)
    tcdrain(inFd_);
  else
    tcflush(inFd_, TCOFLUSH);
  RestoreTerminal(inFd_, saved_);
}
