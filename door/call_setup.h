#pragma once
// From the command line to a call: the drop file read, the link chosen and
// the session the door starts with.
#include <chrono>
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

// `now` turns BBSDEV.DRP's time of logoff into the call's minutes.
CallSetup PrepareCall(const DoorOptions& line,
                      std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

struct DropFileName {
  std::filesystem::path path;
  DropFamily family;
  std::string shown;  // how the error names it
};

// The drop file the call reads: --dropfile's, told by its file's name; a
// bare command line's, told from the whole upper-cased path (which is also
// how the error shows it); else $BBSDEV_DRP's, BBSDEV.DRP by any name.
// Nothing for local play.
std::optional<DropFileName> NameOfDropFile(const DoorOptions& line);
