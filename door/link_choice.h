#pragma once
// Which link carries the caller, from the command line and the drop file,
// and the session the door starts with.
#include <memory>
#include <optional>
#include <string>

#include "door/door_options.h"
#include "door/drop_file.h"
#include "link/fd_link.h"

enum class LinkKind { kLocal, kStdio, kSocket, kSerial, kConnect };

struct LinkChoice {
  LinkKind kind = LinkKind::kLocal;
  int fd = -1;             // kSocket; kSerial when the drop file gives a handle
  std::string device;      // kSerial from --tty
  ConnectAddress address;  // kConnect
  LineCoding coding;
};

// Options name the link outright. Otherwise DOOR32.SYS says it: type 2 with
// a handle is that socket, type 1 the serial handle, anything else (and
// type 2 with handle -1) the caller on stdio (a BBS that writes the file
// has put a caller somewhere, never the sysop). BBSDEV.DRP names local,
// stdio or the socket, and UTF-8 when that is the caller's charset. A
// classic family's port other than local means stdio. A link the BBS
// relays (a loopback socket, a port the door connects to, unless
// --no-relay; any link with --relayed) has had its telnet decoded by the
// BBS and can only be handed back, not hung up. On other inherited sockets
// the door answers telnet the peer speaks unless told otherwise; elsewhere
// it is off.
LinkChoice ChooseLink(const DoorOptions& line, const std::optional<DropFile>& drop);

// The session for the call: the drop file's (or the local defaults), with a
// port that is not local whenever a link carries the caller.
DoorSession SessionForCall(const std::optional<DropFile>& drop, const LinkChoice& choice);

// Opens the chosen link; throws LinkError with the device and the reason.
std::unique_ptr<Link> OpenLink(const LinkChoice& choice);
