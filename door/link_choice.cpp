#include "door/link_choice.h"

#include "base/text.h"
#include "link/connect_link.h"
#include "link/serial_link.h"
#include "link/socket_link.h"
#include "link/stdio_link.h"

namespace {

bool PortIsLocal(const DoorSession& session) {
  return ParseNumber(session.portText) == 0;
}

LinkChoice FromOptions(const DoorOptions& line) {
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

// A socket handle that is no open socket is a link that cannot be had, and
// opening it says so; only the handle -1 leaves the caller on stdio.
LinkChoice FromDoor32(const Door32Line& door32) {
  LinkChoice choice;
  choice.kind = LinkKind::kStdio;
  if (door32.commType == 2 && door32.handle >= 0) {
    choice.kind = LinkKind::kSocket;
    choice.fd = door32.handle;
  } else if (door32.commType == 1) {
    choice.kind = LinkKind::kSerial;
    choice.fd = door32.handle;
  }
  return choice;
}

LinkChoice FromBbsdev(const BbsdevCall& bbsdev) {
  constexpr LinkKind kKinds[] = {LinkKind::kLocal, LinkKind::kStdio, LinkKind::kSocket};
  LinkChoice choice;
  choice.kind = kKinds[static_cast<int>(bbsdev.comm)];
  choice.fd = bbsdev.socketFd;
  return choice;
}

// A BBS that relays its caller to a socket of the door's reaches it from
// this machine; a port the door connects to is the BBS's own. A caller who
// reaches the BBS through a proxy on its machine comes from there too: the
// sysop says so.
bool IsRelayed(const DoorOptions& line, const LinkChoice& choice) {
  if (line.relayed) return *line.relayed && choice.kind != LinkKind::kLocal;
  return choice.kind == LinkKind::kConnect ||
         (choice.kind == LinkKind::kSocket && IsLoopbackConnection(choice.fd));
}

// Telnet's default: a socket handed down may carry telnet that the BBS has
// already negotiated with the caller, so the door starts nothing there and
// only answers what the peer starts. Through a relay every byte is the
// caller's key, 0xFF too: nothing the caller types makes the door speak it.
TelnetMode TelnetFor(const DoorOptions& line, const LinkChoice& choice) {
  if (line.telnet) return *line.telnet ? TelnetMode::kNegotiate : TelnetMode::kOff;
  bool answers = choice.kind == LinkKind::kSocket && !choice.coding.relayed;
  return answers ? TelnetMode::kAnswer : TelnetMode::kOff;
}

std::unique_ptr<Link> OpenSerialLink(const LinkChoice& choice) {
  try {
    if (!choice.device.empty()) return std::make_unique<SerialLink>(choice.device, choice.coding);
    if (choice.fd < 0)
      throw LinkError("DOOR32.SYS names a serial line but no open handle for it (give --tty)");
    return std::make_unique<SerialLink>(choice.fd, choice.coding);
  } catch (const LinkError& error) {
    throw LinkError(error.what(), true);
  }
}

}  // namespace

LinkChoice ChooseLink(const DoorOptions& line, const std::optional<DropFile>& drop) {
  LinkChoice choice;
  if (line.NamesLink())
    choice = FromOptions(line);
  else if (drop && drop->door32)
    choice = FromDoor32(*drop->door32);
  else if (drop && drop->bbsdev)
    choice = FromBbsdev(*drop->bbsdev);
  else if (drop && !PortIsLocal(drop->session))
    choice.kind = LinkKind::kStdio;
  choice.coding.relayed = IsRelayed(line, choice);
  choice.coding.telnet = TelnetFor(line, choice);
  // BBSDEV.DRP names the caller's charset; the door speaks it.
  choice.coding.utf8 = line.utf8 || (drop && drop->bbsdev && drop->bbsdev->utf8);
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
      return OpenSerialLink(choice);
    case LinkKind::kConnect:
      return ConnectLink(choice.address, choice.coding);
    case LinkKind::kLocal:
      break;
  }
  throw LinkError("no link for a local call");
}
