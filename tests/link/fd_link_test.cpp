// The real links on real descriptors: socket pairs, pipes and
// pseudo-terminals stand in for the caller's side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "link/serial_link.h"
#include "link/socket_link.h"
#include "support/terminal_settings.h"

namespace {

using namespace std::string_literals;
using namespace std::chrono_literals;

// What the far side has been sent so far.
std::string Drain(int fd) {
  std::string got;
  char buffer[65536];
  ssize_t n;
  while ((n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) got.append(buffer, n);
  return got;
}

std::string TakeAll(Link& link) {
  std::string got;
  while (auto byte = link.Receive()) got += static_cast<char>(*byte);
  return got;
}

class SocketPair : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0); }
  void TearDown() override {
    if (fds_[0] >= 0) close(fds_[0]);
  }
  int& caller_ = fds_[0];
  int door_() const { return fds_[1]; }
  int fds_[2] = {-1, -1};
};

constexpr LineCoding kNegotiate{.telnet = TelnetMode::kNegotiate};
constexpr LineCoding kAnswer{.telnet = TelnetMode::kAnswer};

TEST_F(SocketPair, TelnetOffersCharacterModeAndAnswersTheCallersOptions) {
  SocketLink link(door_(), kNegotiate);
  EXPECT_EQ(Drain(caller_), "\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x00"s);
  // The client asks for a terminal type and the window size: both refused.
  ASSERT_GT(write(caller_, "\xff\xfb\x18\xff\xfb\x1f", 6), 0);
  EXPECT_FALSE(link.ReceiveWaiting());
  EXPECT_EQ(Drain(caller_), "\xff\xfe\x18\xff\xfe\x1f"s);
}

// A BBS that hands down a socket has already negotiated with the caller's
// client: the door starts nothing, answers what the peer starts, and only
// then escapes its 0xFF bytes.
TEST_F(SocketPair, ByDefaultTelnetOnlyAnswersWhatThePeerStarts) {
  SocketLink link(door_(), kAnswer);
  EXPECT_EQ(Drain(caller_), "");
  EXPECT_EQ(link.Send("\xdb\xff"s), 2u);
  EXPECT_EQ(Drain(caller_), "\xdb\xff"s);
  ASSERT_EQ(write(caller_, "\xff\xfd\x01\xff\xfd\x18k", 7), 7);  // DO ECHO, DO TTYPE
  EXPECT_EQ(TakeAll(link), "k");
  EXPECT_EQ(Drain(caller_), "\xff\xfb\x01\xff\xfc\x18"s);  // WILL ECHO, WONT TTYPE
  EXPECT_EQ(link.Send("\xdb\xff"s), 2u);
  EXPECT_EQ(Drain(caller_), "\xdb\xff\xff"s);
}

TEST_F(SocketPair, TelnetTakesCommandsOutOfTheCallersBytes) {
  SocketLink link(door_(), kNegotiate);
  Drain(caller_);
  std::string sent =
      "a\xff\xf1"
      "b\r\0c\r\nd\xff\xfa\x18\x00xterm\xff\xf0"
      "e\xff\xff"
      "f\r"s;
  ASSERT_EQ(write(caller_, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  EXPECT_EQ(TakeAll(link),
            "ab\r\0c\r\nde\xff"
            "f\r"s);
}

// Compression was never offered: its start is no reason to inflate what
// follows, however much it would grow.
TEST_F(SocketPair, TelnetNeverInflatesWhatThePeerCompressedUnasked) {
  SocketLink link(door_(), kAnswer);
  // COMPRESS2's start, then a zlib stream holding 257 bytes in a stored block.
  const std::string zlib =
      "\x78\x01\x01\x01\x01\xfe\xfe"s + std::string(257, 'a') + "\x01\x02\x03\x04";
  std::string sent = "\xff\xfa\x56\xff\xf0"s + zlib;
  ASSERT_EQ(write(caller_, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  EXPECT_EQ(TakeAll(link), zlib);
  ASSERT_EQ(write(caller_, "\xff\xfd\x03", 3), 3);  // and telnet goes on: DO SGA
  EXPECT_FALSE(link.ReceiveWaiting());
  EXPECT_EQ(Drain(caller_), "\xff\xfb\x03"s);
}

// Writes to the door until the socket pushes back (true) or `limit` bytes
// went in without it, running `door` after every write.
bool FloodUntilPushedBack(int caller, const std::string& chunk, size_t limit,
                          const std::function<void()>& door) {
  for (size_t sent = 0; sent < limit;) {
    ssize_t n = send(caller, chunk.data(), chunk.size(), MSG_DONTWAIT);
    if (n < 0) return errno == EAGAIN;
    sent += static_cast<size_t>(n);
    door();
  }
  return false;
}

// A caller who floods and never reads: the link stops reading once its
// limits are reached (received bytes the door has not taken, or telnet
// answers the caller has not taken), so the socket pushes back on the caller
// instead of the door's memory growing.
TEST_F(SocketPair, AFloodIsPushedBackOnTheCaller) {
  constexpr size_t kFarBeyondTheLimits = 64 << 20;
  {
    SocketLink link(door_(), {});
    std::string nuls(4096, '\0');
    EXPECT_TRUE(
        FloodUntilPushedBack(caller_, nuls, kFarBeyondTheLimits, [&] { link.ReceiveWaiting(); }));
    EXPECT_EQ(link.Receive(), 0);  // what was read is still there, in order
  }
  close(caller_);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
  SocketLink link(door_(), kAnswer);
  ASSERT_EQ(write(caller_, "\xff\xf1", 2), 2);  // the peer speaks telnet
  link.ReceiveWaiting();
  std::string screen(4096, 'x');
  for (int i = 0; i < 1000 && link.Send(screen) > 0;) ++i;
  EXPECT_EQ(link.InputPoll().events, POLLOUT)
      << "a line full of output waits for the caller to read, not for more input";
  std::string doOption99;
  for (int i = 0; i < 1000; ++i) doOption99 += "\xff\xfd\x63"s;
  EXPECT_TRUE(FloodUntilPushedBack(caller_, doOption99, kFarBeyondTheLimits,
                                   [&] { link.ReceiveWaiting(); }));
  EXPECT_EQ(link.Send("x"), 0u) << "and its answers queue no more behind the screen";
}

TEST_F(SocketPair, TelnetEscapesTheDoorsFfBytes) {
  SocketLink link(door_(), kNegotiate);
  Drain(caller_);
  EXPECT_EQ(link.Send("\xdb\xff\r\n"s), 4u);
  EXPECT_EQ(Drain(caller_), "\xdb\xff\xff\r\n"s);
}

TEST_F(SocketPair, PlainBytesPassUntouchedBothWays) {
  SocketLink link(door_(), {});
  EXPECT_EQ(Drain(caller_), "");
  EXPECT_EQ(link.Send("\xff\x0c\x03"s), 3u);
  EXPECT_EQ(Drain(caller_), "\xff\x0c\x03"s);
  ASSERT_EQ(write(caller_, "\xff\r\0", 3), 3);
  EXPECT_EQ(TakeAll(link), "\xff\r\0"s);
}

TEST_F(SocketPair, ThePeerClosingIsALostCarrierButItsLastBytesAreRead) {
  SocketLink link(door_(), {});
  EXPECT_TRUE(link.Carrier());
  ASSERT_EQ(write(caller_, "q", 1), 1);
  close(caller_);
  caller_ = -1;
  EXPECT_FALSE(link.Carrier());
  EXPECT_EQ(TakeAll(link), "q");
  EXPECT_EQ(link.Send("lost"), 4u);  // nobody to wait for
  EXPECT_TRUE(link.OutputEmpty());
}

// A send just after the line was read open and empty need not ask for the
// carrier again; a peer gone in that moment still ends as a lost carrier
// with nothing left queued (the door ignores SIGPIPE, as here).
TEST_F(SocketPair, APeerGoneJustAfterTheLineWasSeenUpIsStillALostCarrier) {
  SocketLink link(door_(), {});
  EXPECT_FALSE(link.ReceiveWaiting());
  close(caller_);
  caller_ = -1;
  auto previous = std::signal(SIGPIPE, SIG_IGN);
  EXPECT_EQ(link.Send("lost"), 4u);
  EXPECT_EQ(link.Send("more"), 4u);
  std::signal(SIGPIPE, previous);
  EXPECT_FALSE(link.Carrier());
  EXPECT_TRUE(link.OutputEmpty());
}

TEST_F(SocketPair, AFullLineTakesNothingMoreUntilItDrainsAndLosesNothing) {
  int small = 4096;
  setsockopt(door_(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  SocketLink link(door_(), {});
  std::string screen(20000, 'x');
  size_t taken = 0;
  int refusals = 0;
  for (int i = 0; i < 200 && refusals == 0; ++i) {
    size_t n = link.Send(screen);
    taken += n;
    if (n == 0) ++refusals;
  }
  ASSERT_EQ(refusals, 1) << "the line never filled";
  EXPECT_FALSE(link.OutputEmpty());
  size_t received = 0;
  while (!link.OutputEmpty()) received += Drain(caller_).size();
  received += Drain(caller_).size();
  EXPECT_EQ(received, taken);
  EXPECT_EQ(link.Send("more"), 4u);
}

TEST_F(SocketPair, PurgeDropsWhatTheCallerTypedAhead) {
  SocketLink link(door_(), {});
  ASSERT_EQ(write(caller_, "abc", 3), 3);
  link.Purge();
  EXPECT_FALSE(link.ReceiveWaiting());
  ASSERT_EQ(write(caller_, "d", 1), 1);
  EXPECT_EQ(TakeAll(link), "d");
}

TEST(FdLink, Utf8ForOrdinaryTerminals) {
  int pipe_[2];
  ASSERT_EQ(pipe(pipe_), 0);
  {
    FdLink link(pipe_[0], pipe_[1], {.utf8 = true});
    link.Send("\x0c\xc9\xcd\x03\x1b[1mA\x07\x08\r\n"s);
  }
  char buffer[256];
  ssize_t n = read(pipe_[0], buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, n), "\x1b[2J\x1b[H╔═♥\x1b[1mA\x07\x08\r\n");
  close(pipe_[0]);
  close(pipe_[1]);
}

// The encoding probe's reading: bytes taken back go first, then the rest;
// the translation to UTF-8 can be turned on mid-call.
TEST_F(SocketPair, BytesPutBackAreReceivedAgainAndUtf8StartsWhenAsked) {
  SocketLink link(door_(), {});
  ASSERT_EQ(write(caller_, "ab\x1b[1;2Rc", 9), 9);
  for (int i = 0; i < 8; ++i) link.Receive();
  link.PutBack("ab");
  EXPECT_EQ(TakeAll(link), "abc");
  link.Send("\xcd"s);
  link.UseUtf8(true);
  link.Send("\xcd"s);
  EXPECT_EQ(Drain(caller_), "\xcd═"s);
}

TEST(FdLink, HandsTheDescriptorsBackBlockingAsFound) {
  int pipe_[2];
  ASSERT_EQ(pipe(pipe_), 0);
  {
    FdLink link(pipe_[0], pipe_[1], {});
    EXPECT_TRUE(fcntl(pipe_[0], F_GETFL) & O_NONBLOCK);
    EXPECT_FALSE(link.Receive());  // nothing there, and no waiting for it
    link.Close();
    EXPECT_FALSE(fcntl(pipe_[0], F_GETFL) & O_NONBLOCK);
    EXPECT_FALSE(fcntl(pipe_[1], F_GETFL) & O_NONBLOCK);
  }
  close(pipe_[0]);
  close(pipe_[1]);
  // Standard input and output are often copies of one terminal.
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  int copy = dup(pair[0]);
  FdLink(pair[0], copy, {}).Close();
  EXPECT_FALSE(fcntl(pair[0], F_GETFL) & O_NONBLOCK);
  for (int fd : {pair[0], pair[1], copy}) close(fd);
}

TEST(SerialLink, RawWhileOpenAHangUpOnTheFarSideIsALostCarrier) {
  int master, slave;
  char name[256];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  {
    SerialLink link{std::string(name), {}};
    termios during;
    tcgetattr(slave, &during);
    EXPECT_FALSE(during.c_lflag & (ICANON | ECHO));
    link.SetDtr(false);  // a line without modem control lines ignores it
    link.SetDtr(true);
    ASSERT_EQ(write(master, "k", 1), 1);
    EXPECT_EQ(TakeAll(link), "k");
    EXPECT_TRUE(link.Carrier());
    EXPECT_EQ(link.Send("hi"), 2u);
    char buffer[8];
    EXPECT_EQ(read(master, buffer, sizeof buffer), 2);
    EXPECT_TRUE(link.OutputEmpty());
    link.Close();
    termios after;
    tcgetattr(slave, &after);
    EXPECT_TRUE(after.c_lflag & ICANON) << "settings put back at close";
  }
  close(slave);
  SerialLink dropped{std::string(name), {}};
  close(master);
  EXPECT_FALSE(dropped.Carrier());
}

// What a serial line still has to send, from its own speed: the bar's
// pause waits for it.
TEST(SerialLink, SaysHowLongWhatItHoldsNeedsToLeaveAtTheLinesSpeed) {
  int master, slave;
  char name[256];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  termios line;
  tcgetattr(slave, &line);
  cfsetospeed(&line, B2400);
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &line), 0);
  SerialLink link{std::string(name), {}};
  EXPECT_EQ(link.TimeToDrain(), 0us);
  // Until the line holds some of it: nobody reads the far side. The
  // terminal may still take in what it refused a moment ago, so the time
  // is asked after each block, and a block is only sent while none is held.
  const std::string block(4096, 'x');
  std::chrono::microseconds left{0};
  for (int i = 0; i < 10'000 && left == 0us; ++i) {
    link.Send(block);
    left = link.TimeToDrain();
  }
  EXPECT_GT(left, 0us);
  EXPECT_LE(left, 4096 * 4167us) << "no more than a block at 240 bytes a second";
  fcntl(master, F_SETFL, O_NONBLOCK);
  char buffer[65536];
  for (int i = 0; i < 1000 && link.TimeToDrain() > 0us; ++i)
    while (read(master, buffer, sizeof buffer) > 0) {
    }
  EXPECT_EQ(link.TimeToDrain(), 0us) << "all gone once the far side has read it";
  close(master);
}

// A line the BBS set up its own way: 2400 bit/s, 7E1, XON/XOFF, CR to NL.
TEST(SerialLink, KeepsTheLinesOwnSettingsAndPutsBackExactlyWhatWasThere) {
  int master, slave;
  char name[256];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  termios bbs;
  tcgetattr(slave, &bbs);
  cfsetispeed(&bbs, B2400);
  cfsetospeed(&bbs, B2400);
  bbs.c_cflag = (bbs.c_cflag & ~CSIZE) | CS7 | PARENB;
  bbs.c_iflag |= IXON | IXOFF | ICRNL | ISTRIP;
  bbs.c_oflag |= OPOST | ONLCR;
  bbs.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
  bbs.c_cc[VSTART] = 0x11;
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &bbs), 0);
  tcgetattr(slave, &bbs);  // as the line holds them
  {
    SerialLink link{std::string(name), {}};
    termios during;
    tcgetattr(slave, &during);
    EXPECT_FALSE(during.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
    EXPECT_FALSE(during.c_oflag & OPOST);
    EXPECT_FALSE(during.c_iflag & ICRNL) << "a caller's CR arrives as CR";
    EXPECT_EQ(during.c_cflag, bbs.c_cflag) << "speed, parity and character size stay";
    EXPECT_EQ(during.c_iflag & (IXON | IXOFF | ISTRIP), bbs.c_iflag & (IXON | IXOFF | ISTRIP));
    EXPECT_EQ(cfgetospeed(&during), B2400);
    ASSERT_EQ(write(master, "\r", 1), 1);
    EXPECT_EQ(TakeAll(link), "\r");
  }
  termios after;
  tcgetattr(slave, &after);
  EXPECT_TRUE(SameTerminalSettings(after, bbs));
  close(slave);
  close(master);
}

}  // namespace
