#include "door/call_setup.h"

#include "base/text.h"

namespace {

struct DropFileName {
  std::filesystem::path path;
  DropFamily family;
  std::string shown;  // how the error names it
};

// A bare command line names the file the classic way: its family told from
// the whole upper-cased path, which is also how the error shows it.
std::optional<DropFileName> NameOfDropFile(const DoorOptions& line) {
  if (line.dropFile)
    return DropFileName{*line.dropFile, DropFamilyOfFileName(line.dropFile->string()),
                        line.dropFile->string()};
  if (line.barePath.empty()) return std::nullopt;
  std::string upper = UpperCase(line.barePath);
  return DropFileName{line.barePath, DropFamilyOfPath(upper), upper};
}

}  // namespace

CallSetup PrepareCall(const DoorOptions& line) {
  CallSetup setup;
  if (auto name = NameOfDropFile(line)) {
    try {
      setup.drop = ReadDropFile(name->path, name->family);
    } catch (const DropFileRefused& refused) {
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
  return setup;
}
