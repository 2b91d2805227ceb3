#include "door/link_choice.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/command_line.h"

namespace {

DoorOptions Options(std::vector<const char*> args) {
  args.insert(args.begin(), "sandreavers");
  return *ParseCommandLine(static_cast<int>(args.size()), args.data()).call;
}

DropFile Door32(int commType, int handle) {
  DropFile drop{.family = DropFamily::kDoor32,
                .session = {},
                .door32 = Door32Line{commType, handle},
                .bbsdev = {}};
  drop.session.portText = "";
  return drop;
}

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

  LinkChoice socket = ChooseLink(Options({"--socket", "9"}), Classic("0"));
  EXPECT_EQ(socket.kind, LinkKind::kSocket);
  EXPECT_EQ(socket.fd, 9);
  EXPECT_EQ(socket.coding.telnet, TelnetMode::kAnswer);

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
  tty.device = "/dev/null";
  EXPECT_EQ(message(tty), "/dev/null: Inappropriate ioctl for device");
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
