/*
 * Finds the drop file named by the options, reads it, and builds the link and session from it. A
 * file that is refused or not recognized ends the setup early, so check error before using link or
 * session. Without a file name, both are built from an empty drop.
 */
#include "door/call_setup.h"

#include "base/text.h"

std::optional<DropFileName> NameOfDropFile(const DoorOptions& line) {
  if (line.dropFile)
    return DropFileName{*line.dropFile, DropFamilyOfFileName(line.dropFile->string()),
                        line.dropFile->string()};
  if (!line.barePath.empty()) {
    std::string upper = UpperCase(line.barePath);
    return DropFileName{line.barePath, DropFamilyOfPath(upper), upper};
  }
  if (line.bbsdevFromEnvironment)
    return DropFileName{*line.bbsdevFromEnvironment, DropFamily::kBbsdev,
                        line.bbsdevFromEnvironment->string() + " (BBSDEV_DRP)"};
  return std::nullopt;
}

CallSetup PrepareCall(const DoorOptions& line, std::chrono::system_clock::time_point now) {
  CallSetup setup;
  if (auto name = NameOfDropFile(line)) {
    try {
      setup.drop = ReadDropFile(name->path, name->family);
    } catch (const DropFileRefused& refused) {
      // Only a refusal fills this text; a file that was not found sets error alone.
      setup.refusal = refused.what();
      setup.error = "ERROR: " + setup.refusal;
      return setup;
    }
    if (!setup.drop) {
      setup.error = "ERROR: " + name->shown + " not found or BBS type not recognized";
      return setup;
    }
  }
  setup.link = ChooseLink(line, setup.drop);
  setup.session = SessionForCall(setup.drop, setup.link);
  // Has to follow SessionForCall, whose result replaces the whole session, minutes included.
  if (setup.drop && setup.drop->bbsdev)
    setup.session.minutesText = MinutesUntilLogoff(setup.drop->bbsdev->logoff, now);
  return setup;
}
