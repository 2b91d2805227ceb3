/*
 * Checks the steps from a call's options and drop file to its open link. Small builders make the
 * two inputs, ChooseLink turns them into a LinkChoice, and the tests compare its kind, descriptor,
 * telnet mode and relayed flag. Real loopback connections stand behind the relay cases, since a
 * bare descriptor number says nothing of its peer. The later tests fill in a LinkChoice by hand to
 * see which port SessionForCall reports and which error text OpenLink throws.
 */
#include "door/link_choice.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "app/command_line.h"

namespace {

// Puts a program name in front, as argv[0] would be, and dereferences the parsed call at once, so
// the arguments must be ones that parse into a call.
DoorOptions Options(std::vector<const char*> args) {
  args.insert(args.begin(), "sandreavers");
  return *ParseCommandLine(static_cast<int>(args.size()), args.data()).call;
}

// As the cases below use it, commType 0 is local, 1 serial and 2 telnet, and a handle of -1 means
// none was given.
DropFile Door32(int commType, int handle) {
  DropFile drop{.family = DropFamily::kDoor32,
                .session = {},
                .door32 = Door32Line{commType, handle},
                .bbsdev = {}};
  drop.session.portText = "";
  return drop;
}

// Leaves door32 empty, so the port text is what can tell a local call from a remote one.
DropFile Classic(const char* portText) {
  DropFile drop{.family = DropFamily::kDorinfo, .session = {}, .door32 = {}, .bbsdev = {}};
  drop.session.portText = portText;
  return drop;
}

TEST(ChooseLink, FromTheDropFileWhenNoOptionNamesOne) {
  struct Case {
    const char* what;
    std::optional<DropFile> drop;
    LinkKind kind;
    int fd;
    TelnetMode telnet;
  };
  constexpr TelnetMode kOff = TelnetMode::kOff, kAnswer = TelnetMode::kAnswer;
  const Case cases[] = {
      {"no drop file", std::nullopt, LinkKind::kLocal, -1, kOff},
      {"classic port 0", Classic("0"), LinkKind::kLocal, -1, kOff},
      {"classic, no port", Classic(""), LinkKind::kLocal, -1, kOff},
      {"classic COM2", Classic("2"), LinkKind::kStdio, -1, kOff},
      {"DOOR32 telnet on a socket", Door32(2, 5), LinkKind::kSocket, 5, kAnswer},
      {"DOOR32 telnet, handle -1", Door32(2, -1), LinkKind::kStdio, -1, kOff},
      // Opening it then tells the sysop that it is no socket.
      {"DOOR32 telnet, handle no socket", Door32(2, 7), LinkKind::kSocket, 7, kAnswer},
      {"DOOR32 local", Door32(0, -1), LinkKind::kStdio, -1, kOff},
      {"DOOR32 local with a socket", Door32(0, 5), LinkKind::kStdio, -1, kOff},
      {"DOOR32 serial", Door32(1, 4), LinkKind::kSerial, 4, kOff},
      {"DOOR32 serial, no handle", Door32(1, -1), LinkKind::kSerial, -1, kOff},
  };
  for (const Case& c : cases) {
    // With no options given, the drop file alone decides. For type 2, handle 5 gives a socket on 5
    // that answers telnet, while handle -1 falls back to stdio without telnet.
    LinkChoice choice = ChooseLink(Options({}), c.drop);
    EXPECT_EQ(choice.kind, c.kind) << c.what;
    EXPECT_EQ(choice.fd, c.fd) << c.what;
    EXPECT_EQ(choice.coding.telnet, c.telnet) << c.what;
  }
}

TEST(ChooseLink, OptionsOverrideTheDropFile) {
  std::optional<DropFile> telnetOnFive = Door32(2, 5);
  LinkChoice stdio = ChooseLink(Options({"--stdio"}), telnetOnFive);
  EXPECT_EQ(stdio.kind, LinkKind::kStdio);
  EXPECT_EQ(stdio.coding.telnet, TelnetMode::kOff);

  // Port 0 alone would mean local play, so this shows that the option replaces the drop file's
  // kind of link and not just its descriptor.
  LinkChoice socket = ChooseLink(Options({"--socket", "9"}), Classic("0"));
  EXPECT_EQ(socket.kind, LinkKind::kSocket);
  EXPECT_EQ(socket.fd, 9);
  EXPECT_EQ(socket.coding.telnet, TelnetMode::kAnswer);

  // Only the telnet mode changes here; the socket still comes from the drop file.
  LinkChoice plain = ChooseLink(Options({"--no-telnet"}), telnetOnFive);
  EXPECT_EQ(plain.kind, LinkKind::kSocket);
  EXPECT_EQ(plain.coding.telnet, TelnetMode::kOff);

  LinkChoice connect = ChooseLink(Options({"--connect", "4000"}), std::nullopt);
  EXPECT_EQ(connect.kind, LinkKind::kConnect);
  EXPECT_EQ(connect.address.port, 4000);
  EXPECT_EQ(connect.coding.telnet, TelnetMode::kOff);  // the BBS speaks telnet itself
  EXPECT_EQ(
      ChooseLink(Options({"--connect", "4000", "--telnet", "--utf8"}), std::nullopt).coding.telnet,
      TelnetMode::kNegotiate);
  EXPECT_EQ(ChooseLink(Options({"--telnet"}), telnetOnFive).coding.telnet, TelnetMode::kNegotiate);

  LinkChoice tty = ChooseLink(Options({"--tty", "/dev/ttyS0", "--utf8"}), {});
  EXPECT_EQ(tty.kind, LinkKind::kSerial);
  EXPECT_EQ(tty.device, "/dev/ttyS0");
  EXPECT_TRUE(tty.coding.utf8);
}

// The accepted end of a TCP connection to `listenOn` (an IPv6 listener
// that is not IPv6-only takes IPv4 too), made from `connectTo`; -1 when
// the machine has no such address.
int Accepted(const char* listenOn, const char* connectTo) {
  auto address = [](const char* text, uint16_t port) {
    sockaddr_in6 six{};
    six.sin6_family = AF_INET6;
    six.sin6_port = htons(port);
    if (inet_pton(AF_INET6, text, &six.sin6_addr) == 1) return six;
    sockaddr_in6 mapped = six;
    in_addr four{};
    inet_pton(AF_INET, text, &four);
    mapped.sin6_addr.s6_addr[10] = mapped.sin6_addr.s6_addr[11] = 0xff;
    std::memcpy(&mapped.sin6_addr.s6_addr[12], &four, 4);
    return mapped;
  };
  int listener = socket(AF_INET6, SOCK_STREAM, 0), client = socket(AF_INET6, SOCK_STREAM, 0);
  int off = 0;
  // Must come before bind. With the flag off, a listener on :: also takes the mapped IPv4
  // addresses.
  setsockopt(listener, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
  // Port 0 lets the kernel pick a free port; getsockname then writes it back into bound for the
  // client to connect to.
  sockaddr_in6 bound = address(listenOn, 0);
  socklen_t size = sizeof bound;
  int accepted = -1;
  if (bind(listener, reinterpret_cast<sockaddr*>(&bound), size) == 0 && listen(listener, 1) == 0 &&
      getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &size) == 0) {
    sockaddr_in6 to = address(connectTo, ntohs(bound.sin6_port));
    // One thread can do both ends, because the kernel completes the connection into the listen
    // backlog before accept is called.
    if (connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0)
      accepted = accept(listener, nullptr, nullptr);
  }
  close(listener);
  close(client);
  return accepted;
}

// A BBS that relays its caller does so from this machine: such a socket is
// plain bytes and cannot be hung up, unless the sysop says otherwise.
TEST(ChooseLink, ALoopbackSocketOrAPortOfTheBbsIsItsRelay) {
  struct Case {
    const char* what;
    int fd;
    bool relayed;
  };
  // A Unix socket pair has no IP address, so it is the case that must not count as a relay and
  // keeps answering telnet.
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const Case cases[] = {
      {"IPv4 loopback", Accepted("::", "127.0.0.1"), true},
      {"elsewhere in 127/8", Accepted("::", "127.1.2.3"), true},
      {"IPv6 loopback", Accepted("::1", "::1"), true},
      {"a socket pair", pair[1], false},
  };
  for (const Case& c : cases) {
    if (c.fd < 0) continue;  // no such address here
    std::string fd = std::to_string(c.fd);
    LinkChoice choice = ChooseLink(Options({"--socket", fd.c_str()}), std::nullopt);
    EXPECT_EQ(choice.coding.relayed, c.relayed) << c.what;
    EXPECT_EQ(choice.coding.telnet, c.relayed ? TelnetMode::kOff : TelnetMode::kAnswer) << c.what;
    // An explicit --telnet changes the telnet mode only; whether the socket is relayed is still
    // judged by its peer.
    LinkChoice told = ChooseLink(Options({"--socket", fd.c_str(), "--telnet"}), std::nullopt);
    EXPECT_EQ(told.coding.relayed, c.relayed) << c.what;
    EXPECT_EQ(told.coding.telnet, TelnetMode::kNegotiate) << c.what;
    EXPECT_TRUE(ChooseLink(Options({"--socket", fd.c_str(), "--relayed"}), {}).coding.relayed);
    // Denying the relay also brings back kAnswer, even for a loopback peer that would otherwise
    // get kOff.
    LinkChoice own = ChooseLink(Options({"--socket", fd.c_str(), "--no-relay"}), {});
    EXPECT_FALSE(own.coding.relayed) << c.what;
    EXPECT_EQ(own.coding.telnet, TelnetMode::kAnswer) << c.what;
    close(c.fd);
  }
  // The other end, pair[1], was closed by the loop as its last case.
  close(pair[0]);

  // A connection the door makes itself counts as relayed by default, whereas stdio does so only
  // when told, and local play not even then.
  EXPECT_TRUE(ChooseLink(Options({"--connect", "4000"}), {}).coding.relayed);
  EXPECT_FALSE(ChooseLink(Options({"--connect", "4000", "--no-relay"}), {}).coding.relayed);
  EXPECT_FALSE(ChooseLink(Options({"--stdio"}), {}).coding.relayed);
  LinkChoice stdio = ChooseLink(Options({"--stdio", "--relayed"}), {});
  EXPECT_TRUE(stdio.coding.relayed);
  EXPECT_EQ(stdio.coding.telnet, TelnetMode::kOff);
  EXPECT_FALSE(ChooseLink(Options({"--relayed"}), {}).coding.relayed) << "local play";
}

// Without a drop file the port is "0" for local play and "1" for a link. A DOOR32 session on a
// link gets "1" as well, while a classic port of "3" is kept.
TEST(SessionForCall, APortThatIsNotLocalWheneverALinkCarriesTheCaller) {
  LinkChoice local, stdio;
  stdio.kind = LinkKind::kStdio;
  EXPECT_EQ(SessionForCall(std::nullopt, local).portText, "0");
  EXPECT_EQ(SessionForCall(std::nullopt, local).userName, "Unknown");
  EXPECT_EQ(SessionForCall(std::nullopt, stdio).portText, "1");
  EXPECT_EQ(SessionForCall(Door32(2, -1), stdio).portText, "1");
  EXPECT_EQ(SessionForCall(Classic("3"), stdio).portText, "3");
  EXPECT_EQ(SessionForCall(Classic("0"), local).portText, "0");
}

TEST(OpenLink, ALinkThatCannotBeHadNamesTheDeviceAndTheReason) {
  // Returns "opened" when nothing is thrown, so an unexpected success fails the comparison with a
  // readable text.
  auto message = [](LinkChoice choice) {
    try {
      OpenLink(choice);
    } catch (const LinkError& error) {
      return std::string(error.what());
    }
    return std::string("opened");
  };
  LinkChoice tty;
  tty.kind = LinkKind::kSerial;
  tty.device = "/dev/no-such-modem";
  EXPECT_EQ(message(tty), "/dev/no-such-modem: No such file or directory");
  // This device exists and opens, so the failure comes from the later terminal check and not from
  // a missing path.
  tty.device = "/dev/null";
  EXPECT_EQ(message(tty), "/dev/null: Inappropriate ioctl for device");
  // Neither a device nor a descriptor is set, so the message has to point the sysop to the option
  // that names one.
  LinkChoice handle;
  handle.kind = LinkKind::kSerial;
  EXPECT_NE(message(handle).find("--tty"), std::string::npos);
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  handle.fd = pipeEnds[0];  // a DOOR32.SYS serial handle that is no terminal
  EXPECT_EQ(message(handle),
            "descriptor " + std::to_string(pipeEnds[0]) + ": Inappropriate ioctl for device");
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  LinkChoice socket;
  socket.kind = LinkKind::kSocket;
  socket.fd = 999;
  EXPECT_EQ(message(socket), "descriptor 999: Bad file descriptor");
  socket.fd = 2;  // stderr is no socket
  EXPECT_EQ(message(socket), "descriptor 2: Socket operation on non-socket");
  LinkChoice connect;
  connect.kind = LinkKind::kConnect;
  connect.address.port = 1;  // nobody listens there
  EXPECT_EQ(message(connect), "127.0.0.1:1: Connection refused");
}

}  // namespace
