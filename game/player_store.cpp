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

const StoredRecord* FindByProperName(const GameData& data, const std::string& name) {
  for (const auto& line : data.Lines()) {
    if (!line.record) continue;
    std::string stored(line.record->name);
    if (ProperName(stored) == name) return &*line.record;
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
  Login login{NewPlayer(name), false};
  if (const StoredRecord* found = FindByProperName(data, name)) {
    login = {found->Record(), true};
    login.record.name = name;
  } else {
    data.Append(login.record);
    ReplaceFile(dir / kGameData, data.Text());
  }
  AddToUserList(dir, name);
  return login;
}

void StorePlayer(const fs::path& dir, const PlayerRecord& player) {
  FileLock lock(dir / kGameData);
  GameData data = ReadGameData(dir);
  data.Replace(player);
  const std::string text = data.Text();
  const std::string bulletin = ScoreBulletin(RankPlayers(data));
  ReplaceFiles({{dir / kGameData, text}, {dir / kScoreBulletin, bulletin}});
}

std::vector<PlayerRecord> LoadRoster(const fs::path& dir) {
  return ReadGameData(dir).Records();
}

TopLists LoadTopLists(const fs::path& dir) {
  return RankPlayers(ReadGameData(dir));
}
