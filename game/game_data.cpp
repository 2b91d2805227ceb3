#include "game/game_data.h"

#include <charconv>

#include "door/text.h"

namespace {

// The lines of a text, split at LF with a CR before it dropped. A last line
// without its line end still counts; an empty remainder does not.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view TrimBlanks(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A stored number: an optional minus and digits, within 16 bits.
std::optional<int16_t> ParseField(std::string_view item) {
  int16_t value = 0;
  const char* end = item.data() + item.size();
  auto [stop, error] = std::from_chars(item.data(), end, value);
  if (item.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::optional<PlayerRecord> ParseRecord(std::string_view line) {
  auto items = SplitItems(line);
  if (!items || items->size() != 9 || (*items)[0].empty()) return std::nullopt;
  PlayerRecord record{.name = (*items)[0]};
  int16_t* fields[] = {&record.opponentClass, &record.armour,    &record.gold,
                       &record.health,        &record.maxHealth, &record.killsSinceAdvance,
                       &record.totalKills,    &record.weapon};
  for (size_t i = 0; i < 8; ++i) {
    auto value = ParseField(TrimBlanks((*items)[i + 1]));
    if (!value) return std::nullopt;
    *fields[i] = *value;
  }
  return record;
}

}  // namespace

std::optional<std::vector<std::string>> SplitItems(std::string_view line) {
  std::vector<std::string> items;
  size_t pos = 0;
  for (;;) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    std::string item;
    if (pos < line.size() && line[pos] == '"') {
      size_t close = line.find('"', pos + 1);
      if (close == std::string_view::npos) return std::nullopt;
      item = line.substr(pos + 1, close - pos - 1);
      pos = close + 1;
      while (pos < line.size() && line[pos] == ' ') ++pos;
      if (pos < line.size() && line[pos] != ',') return std::nullopt;
    } else {
      size_t comma = std::min(line.find(',', pos), line.size());
      item = TrimBlanks(line.substr(pos, comma - pos));
      pos = comma;
    }
    items.push_back(std::move(item));
    if (pos >= line.size()) return items;
    ++pos;  // the comma
  }
}

std::vector<PlayerRecord> GameData::Records() const {
  std::vector<PlayerRecord> records;
  records.reserve(lines.size());
  for (const auto& line : lines)
    if (line.record) records.push_back(*line.record);
  return records;
}

void GameData::Append(const PlayerRecord& record) {
  std::string text = RecordLine(record);
  text.resize(text.size() - 2);
  lines.push_back({std::move(text), record});
}

int GameData::Replace(const PlayerRecord& player) {
  int replaced = 0;
  for (auto& line : lines) {
    if (!line.record || line.record->name != player.name) continue;
    line.record = player;
    line.text = RecordLine(player);
    line.text.resize(line.text.size() - 2);
    ++replaced;
  }
  return replaced;
}

std::string GameData::Text() const {
  std::string text;
  size_t size = 0;
  for (const auto& line : lines) size += line.text.size() + 2;
  text.reserve(size);
  for (const auto& line : lines) {
    text += line.text;
    text += "\r\n";
  }
  return text;
}

GameData ParseGameData(std::string_view text) {
  GameData data;
  for (std::string_view line : SplitLines(text)) {
    if (TrimBlanks(line).empty()) continue;
    data.lines.push_back({std::string(line), ParseRecord(line)});
  }
  return data;
}

std::string RecordLine(const PlayerRecord& r) {
  std::string line = "\"" + r.name + "\"";
  for (int16_t value : {r.opponentClass, r.armour, r.gold, r.health, r.maxHealth,
                        r.killsSinceAdvance, r.totalKills, r.weapon}) {
    line += ',';
    line += NumText(value);
  }
  return line + "\r\n";
}

std::vector<std::string> ParseUserList(std::string_view text) {
  std::vector<std::string> names;
  for (std::string_view line : SplitLines(text)) {
    auto items = SplitItems(line);
    if (!items) continue;
    for (auto& item : *items)
      if (!item.empty()) names.push_back(std::move(item));
  }
  return names;
}

std::string UserLine(std::string_view name) {
  return "\"" + std::string(name) + "\"\r\n";
}
