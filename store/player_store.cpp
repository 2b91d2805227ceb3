#include "store/player_store.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "store/atomic_file.h"
#include "store/file_lock.h"
#include "store/game_data.h"
#include "store/score_bulletin.h"

namespace fs = std::filesystem;

namespace {

static_assert(kLargestPlayerFile <= UINT32_MAX, "GameDataSave holds a line's start in 32 bits");

GameData ReadGameData(const fs::path& dir) {
  return GameData(ReadFileIfAny(dir / kGameData).value_or(""));
}

void AddToUserList(FileReplacement& files, const fs::path& dir, const std::string& name) {
  const fs::path file = dir / kUserList;
  if (auto text = AddUser(ReadFileIfAny(file).value_or(""), name)) files.Add(file, *text);
}

// The lock every change of the player files holds, on a lock file of its
// own: GAME.DAT is replaced at every save, and any account may read it.
class PlayerFilesLock {
 public:
  // Only a holder of the lock writes temporary files, so any that exist
  // once it is held were left by a node that died while writing.
  PlayerFilesLock(const fs::path& dir, const LockWait& wait) : lock_(dir / kPlayerFilesLock, wait) {
    const fs::path files[] = {dir / kGameData, dir / kUserList, dir / kScoreBulletin};
    RemoveLeftoverTemps(files);
  }

 private:
  FileLock lock_;
};

// A caller whose record is there but cannot be read (a damaged or
// hand-edited line) is not made a new warrior: a second record would hide
// the first for good once the line is mended.
void RefuseUnreadableRecord(const fs::path& dir, const std::string& name) {
  const std::string bytes = ReadFileIfAny(dir / kGameData).value_or("");
  for (const UnreadableLine& line : UnreadableRecords(bytes))
    if (!line.name.empty() && SameName(line.name, name))
      throw FileError(dir / kGameData, "line " + std::to_string(line.number) +
                                           " is the record of " + name +
                                           " but cannot be read (--check names every such line)");
}

Login LoginUnderLock(const fs::path& dir, const std::string& name, const LockWait& wait) {
  PlayerFilesLock lock(dir, wait);
  GameData data = ReadGameData(dir);
  FileReplacement files;
  Login login{NewPlayer(name), false};
  if (const StoredRecord* found = data.Find(name)) {
    login = {found->Record(), true};
    login.record.name = name;
    // Play never takes gold below 0; a file can, and the doctor and the
    // shops would then refuse every answer.
    login.record.gold = std::max<int16_t>(login.record.gold, 0);
  } else {
    RefuseUnreadableRecord(dir, name);
    data.Append(login.record);
    files.Add(dir / kGameData, data.Text());
  }
  AddToUserList(files, dir, name);
  files.Commit();
  return login;
}

TopLists StoreUnderLock(const fs::path& dir, const PlayerRecord& player, const LockWait& wait) {
  PlayerFilesLock lock(dir, wait);
  const FileBytes bytes = ReadFileIfAny<FileBytes>(dir / kGameData).value_or(FileBytes());
  const GameDataSave save(bytes.View(), player);
  FileReplacement files;
  // GAME.DAT goes to the disk while the lists are ranked.
  files.Add(dir / kGameData, save.Pieces());
  TopLists lists = RankPlayers(save);
  WriteScoreBulletin(files, dir / kScoreBulletin, lists);
  files.Commit();
  return lists;
}

// A roster too large for the memory this node may have is an error naming
// GAME.DAT, as any other file the node cannot use is.
template <typename Change>
auto WithinMemory(const fs::path& dir, Change change) {
  try {
    return change();
  } catch (const std::bad_alloc&) {
    throw FileError(dir / kGameData, "not enough memory to read it");
  }
}

}  // namespace

PlayerRecord NewPlayer(const std::string& name) {
  return {.name = name, .gold = 100, .health = 20, .maxHealth = 20};
}

Login LoginPlayer(const fs::path& dir, const std::string& name, const LockWait& wait) {
  return WithinMemory(dir, [&] { return LoginUnderLock(dir, name, wait); });
}

TopLists StorePlayer(const fs::path& dir, const PlayerRecord& player, const LockWait& wait) {
  return WithinMemory(dir, [&] { return StoreUnderLock(dir, player, wait); });
}
