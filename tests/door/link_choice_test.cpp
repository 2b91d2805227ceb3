#include "door/link_choice.h"

#include <gtest/gtest.h>

namespace {

CommandLine Options(std::vector<const char*> args) {
  args.insert(args.begin(), "sandreavers");
  return *ParseCommandLine(static_cast<int>(args.size()), args.data()).call;
}

DropFile Door32(int commType, int handle) {
  DropFile drop{
      .family = drop_family::kDoor32, .session = {}, .door32 = Door32Line{commType, handle}};
  drop.session.portText = "";
  return drop;
}

DropFile Classic(const char* portText) {
  DropFile drop{.family = drop_family::kDorinfo, .session = {}, .door32 = {}};
  drop.session.portText = portText;
  return drop;
}

bool SocketIsFive(int fd) {
  return fd == 5;
}

TEST(ChooseLink, FromTheDropFileWhenNoOptionNamesOne) {
  struct Case {
    const char* what;
    std::optional<DropFile> drop;
    LinkKind kind;
    int fd;
    bool telnet;
  };
  const Case cases[] = {
      {"no drop file", std::nullopt, LinkKind::kLocal, -1, false},
      {"classic port 0", Classic("0"), LinkKind::kLocal, -1, false},
      {"classic, no port", Classic(""), LinkKind::kLocal, -1, false},
      {"classic COM2", Classic("2"), LinkKind::kStdio, -1, false},
      {"DOOR32 telnet on a socket", Door32(2, 5), LinkKind::kSocket, 5, true},
      {"DOOR32 telnet, handle -1", Door32(2, -1), LinkKind::kStdio, -1, false},
      {"DOOR32 telnet, handle no socket", Door32(2, 7), LinkKind::kStdio, -1, false},
      {"DOOR32 local", Door32(0, -1), LinkKind::kStdio, -1, false},
      {"DOOR32 local with a socket", Door32(0, 5), LinkKind::kStdio, -1, false},
      {"DOOR32 serial", Door32(1, 4), LinkKind::kSerial, 4, false},
      {"DOOR32 serial, no handle", Door32(1, -1), LinkKind::kSerial, -1, false},
  };
  for (const Case& c : cases) {
    LinkChoice choice = ChooseLink(Options({}), c.drop, SocketIsFive);
    EXPECT_EQ(choice.kind, c.kind) << c.what;
    EXPECT_EQ(choice.fd, c.fd) << c.what;
    EXPECT_EQ(choice.coding.telnet, c.telnet) << c.what;
  }
}

TEST(ChooseLink, OptionsOverrideTheDropFile) {
  std::optional<DropFile> telnetOnFive = Door32(2, 5);
  LinkChoice stdio = ChooseLink(Options({"--stdio"}), telnetOnFive, SocketIsFive);
  EXPECT_EQ(stdio.kind, LinkKind::kStdio);
  EXPECT_FALSE(stdio.coding.telnet);

  LinkChoice socket = ChooseLink(Options({"--socket", "9"}), Classic("0"), SocketIsFive);
  EXPECT_EQ(socket.kind, LinkKind::kSocket);
  EXPECT_EQ(socket.fd, 9);
  EXPECT_TRUE(socket.coding.telnet);

  LinkChoice plain = ChooseLink(Options({"--no-telnet"}), telnetOnFive, SocketIsFive);
  EXPECT_EQ(plain.kind, LinkKind::kSocket);
  EXPECT_FALSE(plain.coding.telnet);

  LinkChoice connect = ChooseLink(Options({"--connect", "4000"}), std::nullopt, SocketIsFive);
  EXPECT_EQ(connect.kind, LinkKind::kConnect);
  EXPECT_EQ(connect.address.port, 4000);
  EXPECT_FALSE(connect.coding.telnet);  // the BBS speaks telnet to the caller itself
  EXPECT_TRUE(
      ChooseLink(Options({"--connect", "4000", "--telnet", "--utf8"}), std::nullopt, SocketIsFive)
          .coding.telnet);

  LinkChoice tty = ChooseLink(Options({"--tty", "/dev/ttyS0", "--utf8"}), {}, SocketIsFive);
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
