/*
 * Keeps the player files of a game directory in step when several nodes use them. Login and
 * storing both take the lock first, read the game data afresh, gather the changed files in a
 * FileReplacement and commit them before the lock goes out of scope. Loading the roster takes no
 * lock.
 */
#include "game/player_store.h"

#include <algorithm>

#include "door/text.h"
#include "game/atomic_file.h"
#include "game/file_lock.h"
#include "game/game_data.h"
#include "game/score_bulletin.h"

namespace fs = std::filesystem;

namespace {

GameData ReadGameData(const fs::path& dir) {
  return GameData(ReadFileIfAny(dir / kGameData).value_or(""));
}

// The first match wins. Only the stored name is put through ProperName, so `name` must already be
// in that form. The pointer reaches into `data` and lives no longer than it.
const StoredRecord* FindByProperName(const GameData& data, const std::string& name) {
  for (const auto& line : data.Lines()) {
    if (!line.record) continue;
    std::string stored(line.record->name);
    if (ProperName(stored) == name) return &*line.record;
  }
  return nullptr;
}

void AddToUserList(FileReplacement& files, const fs::path& dir, const std::string& name) {
  const fs::path file = dir / kUserList;
  std::string text = ReadFileIfAny(file).value_or("");
  auto names = ParseUserList(text);
  if (std::find(names.begin(), names.end(), name) != names.end()) return;
  // A last line without its newline is closed first, or the new name would run on from the old
  // one.
  if (!text.empty() && text.back() != '\n') text += "\r\n";
  files.Add(file, text + UserLine(name));
}

// Temporary files of a node that died while rewriting (mkostemp's six
// characters after the name). Only a holder of the lock writes them, so
// under the lock any that exist are left over.
void RemoveLeftoverTemps(const fs::path& dir) {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(dir, ignored)) {
    const std::string name = entry.path().filename().string();
    // The seven extra characters are a dot and mkostemp's six, so an eight-character file name
    // matches entries of fifteen.
    for (std::string_view file : {kGameData, kUserList, kScoreBulletin})
      if (name.size() == file.size() + 7 && name.starts_with(file) && name[file.size()] == '.')
        fs::remove(entry.path(), ignored);
  }
}

// The lock every change of the player files holds.
class PlayerFilesLock {
 public:
  explicit PlayerFilesLock(const fs::path& dir) : lock_(dir / kGameData) {
    // lock_ is initialised before this body runs, so the sweep happens with the lock held.
    RemoveLeftoverTemps(dir);
  }

 private:
  FileLock lock_;
};

}  // namespace

PlayerRecord NewPlayer(const std::string& name) {
  return {.name = name, .gold = 100, .health = 20, .maxHealth = 20};
}

Login LoginPlayer(const fs::path& dir, const std::string& name) {
  PlayerFilesLock lock(dir);
  GameData data = ReadGameData(dir);
  FileReplacement files;
  Login login{NewPlayer(name), false};
  if (const StoredRecord* found = FindByProperName(data, name)) {
    login = {found->Record(), true};
    login.record.name = name;
  } else {
    data.Append(login.record);
    files.Add(dir / kGameData, data.Text());
  }
  // Runs for known players too, so a name absent from the user list is put back.
  AddToUserList(files, dir, name);
  files.Commit();
  return login;
}

TopLists StorePlayer(const fs::path& dir, const PlayerRecord& player) {
  PlayerFilesLock lock(dir);
  GameData data = ReadGameData(dir);
  data.Replace(player);
  TopLists lists = RankPlayers(data);
  FileReplacement files;
  files.Add(dir / kGameData, data.Pieces());
  WriteScoreBulletin(files, dir / kScoreBulletin, lists);
  files.Commit();
  return lists;
}

std::vector<PlayerRecord> LoadRoster(const fs::path& dir) {
  return ReadGameData(dir).Records();
}
