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
  return ParseGameData(ReadFileIfAny(dir / kGameData).value_or(""));
}

const PlayerRecord* FindByProperName(const std::vector<PlayerRecord>& records,
                                     const std::string& name) {
  for (const auto& record : records) {
    std::string stored = record.name;
    if (ProperName(stored) == name) return &record;
  }
  return nullptr;
}

void AddToUserList(const fs::path& dir, const std::string& name) {
  const fs::path file = dir / kUserList;
  std::string text = ReadFileIfAny(file).value_or("");
  auto names = ParseUserList(text);
  if (std::find(names.begin(), names.end(), name) != names.end()) return;
  if (!text.empty() && text.back() != '\n') text += "\r\n";
  ReplaceFile(file, text + UserLine(name));
}

}  // namespace

PlayerRecord NewPlayer(const std::string& name) {
  return {.name = name, .gold = 100, .health = 20, .maxHealth = 20};
}

Login LoginPlayer(const fs::path& dir, const std::string& name) {
  FileLock lock(dir / kGameData);
  GameData data = ReadGameData(dir);
  Login login;
  const auto records = data.Records();
  if (const PlayerRecord* found = FindByProperName(records, name)) {
    login = {*found, true};
    login.record.name = name;
  } else {
    login = {NewPlayer(name), false};
    data.Append(login.record);
    ReplaceFile(dir / kGameData, data.Text());
  }
  AddToUserList(dir, name);
  return login;
}

std::vector<PlayerRecord> StorePlayer(const fs::path& dir, const PlayerRecord& player) {
  FileLock lock(dir / kGameData);
  GameData data = ReadGameData(dir);
  data.Replace(player);
  ReplaceFile(dir / kGameData, data.Text());
  auto records = data.Records();
  WriteScoreBulletin(dir / kScoreBulletin, records);
  return records;
}

std::vector<PlayerRecord> LoadRoster(const fs::path& dir) {
  return ReadGameData(dir).Records();
}
