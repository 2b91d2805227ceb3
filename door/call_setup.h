#pragma once
// From the command line to a call: the drop file read, the link chosen and
// the session the door starts with.
#include <optional>
#include <string>

#include "door/door_options.h"
#include "door/drop_file.h"
#include "door/link_choice.h"

struct CallSetup {
  std::optional<DropFile> drop;  // none for local play
  LinkChoice link;
  DoorSession session;
  std::string error;    // the drop file cannot be read: the line for the sysop
  std::string refusal;  // the drop file is there but refused: the file and why
};

CallSetup PrepareCall(const DoorOptions& line);
