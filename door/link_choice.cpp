#include "door/link_choice.h"

#include "door/connect_link.h"
#include "door/serial_link.h"
#include "door/socket_link.h"
#include "door/stdio_link.h"
#include "door/text.h"

namespace {

bool PortIsLocal(const DoorSession& session) {
  return ParseNumber(session.portText) == 0;
}

LinkChoice FromOptions(const CommandLine& line) {
  LinkChoice choice;
  if (line.socketFd) {
    choice.kind = LinkKind::kSocket;
    choice.fd = *line.socketFd;
  } else if (line.ttyDevice) {
    choice.kind = LinkKind::kSerial;
    choice.device = *line.ttyDevice;
  } else if (line.connect) {
    choice.kind = LinkKind::kConnect;
    choice.address = *line.connect;
  } else {
    choice.kind = LinkKind::kStdio;
  }
  return choice;
}

LinkChoice FromDoor32(const Door32Line& door32, const std::function<bool(int)>& isOpenSocket) {
  LinkChoice choice;
  choice.kind = LinkKind::kStdio;
  if (door32.commType == 2 && door32.handle >= 0 && isOpenSocket(door32.handle)) {
    choice.kind = LinkKind::kSocket;
    choice.fd = door32.handle;
  } else if (door32.commType == 1) {
    choice.kind = LinkKind::kSerial;
    choice.fd = door32.handle;
  }
  return choice;
}

}  // namespace

LinkChoice ChooseLink(const CommandLine& line, const std::optional<DropFile>& drop,
                      const std::function<bool(int)>& isOpenSocket) {
  LinkChoice choice;
  if (line.NamesLink())
    choice = FromOptions(line);
  else if (drop && drop->door32)
    choice = FromDoor32(*drop->door32, isOpenSocket);
  else if (drop && !PortIsLocal(drop->session))
    choice.kind = LinkKind::kStdio;
  choice.coding.telnet = line.telnet.value_or(choice.kind == LinkKind::kSocket);
  choice.coding.utf8 = line.utf8;
  return choice;
}

DoorSession SessionForCall(const std::optional<DropFile>& drop, const LinkChoice& choice) {
  DoorSession session = drop ? drop->session : DoorSession{};
  if (choice.kind != LinkKind::kLocal && PortIsLocal(session)) session.portText = "1";
  return session;
}

std::unique_ptr<Link> OpenLink(const LinkChoice& choice) {
  switch (choice.kind) {
    case LinkKind::kStdio:
      return std::make_unique<StdioLink>(choice.coding);
    case LinkKind::kSocket:
      return std::make_unique<SocketLink>(choice.fd, choice.coding);
    case LinkKind::kSerial:
      if (!choice.device.empty()) return std::make_unique<SerialLink>(choice.device, choice.coding);
      if (choice.fd < 0)
        throw LinkError("DOOR32.SYS names a serial line but no open handle for it (give --tty)");
      return std::make_unique<SerialLink>(choice.fd, choice.coding);
    case LinkKind::kConnect:
      return ConnectLink(choice.address, choice.coding);
    case LinkKind::kLocal:
      break;
  }
  throw LinkError("no link for a local call");
}
