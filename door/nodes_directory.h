#pragma once
// The game directory's nodes/ folder, where each running node keeps what
// belongs to it alone (its watch socket, the server's drop file for it),
// and the number a call runs as there.
#include <filesystem>
#include <string>

#include "door/door_config.h"

// The node number of a call: what the drop file says, 1 when it says none.
int NodeNumber(const DoorSession& session);

// The game directory's nodes/ folder, made when missing with the game
// directory's group and its owner's and group's mode bits (none for
// others); true when it is there and fit for sockets, else false with the
// reason. A link there is followed only when the door's user or root made it.
bool MakeNodesDirectory(const std::filesystem::path& dataDir, std::string& why);
