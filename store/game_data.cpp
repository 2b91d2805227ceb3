#include "store/game_data.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "base/text.h"

namespace {

// "A",0,0,0,0,0,0,0,0 with its CR LF.
constexpr size_t kShortestRecordLine = 21;

// Calls `take` with each line of the text. A line ends in CR LF, LF or a
// lone CR (files kept on other systems over the years have all three); a
// last line without its line end still counts.
template <class Take>
void ForEachLine(std::string_view text, Take take) {
  const char* p = text.data();
  const char* const end = p + text.size();
  // Searched for with memchr, a lone CR being rare; the next LF is kept
  // while the lines before it (ended by CRs) are taken.
  auto find = [](const char* from, const char* to, char c) {
    const void* at = std::memchr(from, c, static_cast<size_t>(to - from));
    return at ? static_cast<const char*>(at) : to;
  };
  const char* lf = nullptr;
  while (p != end) {
    if (lf == nullptr || lf < p) lf = find(p, end, '\n');
    const char* stop = find(p, lf, '\r');
    take(std::string_view(p, static_cast<size_t>(stop - p)));
    if (stop != end) stop += (*stop == '\r' && stop + 1 != end && stop[1] == '\n') ? 2 : 1;
    p = stop;
  }
}

std::string_view TrimBlanks(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Splits a line into at most items.size() items; returns how many there
// were (items.size() + 1 when there were more), or nothing when the line
// cannot be read.
std::optional<size_t> ItemViews(std::string_view line, std::span<std::string_view> items) {
  size_t count = 0, pos = 0;
  for (;;) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    std::string_view item;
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
    if (count == items.size()) return count + 1;
    items[count++] = item;
    if (pos >= line.size()) return count;
    ++pos;  // the comma
  }
}

// A stored number: an optional sign and digits, with blanks around it. A
// value beyond 16 bits (a hand-edited file) is held to the nearest end of
// the range, so the rest of the record is not lost with it.
bool ParseField(std::string_view item, int16_t& value) {
  item = TrimBlanks(item);
  const bool negative = !item.empty() && item[0] == '-';
  if (!item.empty() && (item[0] == '-' || item[0] == '+')) item.remove_prefix(1);
  if (item.empty() || item.find_first_not_of("0123456789") != std::string_view::npos) return false;
  int32_t n = 0;
  for (char digit : item) n = std::min<int32_t>(n * 10 + (digit - '0'), 32768);
  value = static_cast<int16_t>(negative ? -n : std::min<int32_t>(n, INT16_MAX));
  return true;
}

// A number as the game writes it: an optional minus and one to five
// digits, within 16 bits. Anything else is left to the general reading.
bool ReadPlainNumber(const char*& p, const char* end, int16_t& value) {
  const bool negative = p != end && *p == '-';
  const char* digits = negative ? p + 1 : p;
  const char* q = digits;
  int32_t n = 0;
  while (q != end && *q >= '0' && *q <= '9' && q - digits < 5) n = n * 10 + (*q++ - '0');
  if (q == digits || (q != end && *q >= '0' && *q <= '9')) return false;
  if (negative) n = -n;
  if (n < INT16_MIN || n > INT16_MAX) return false;
  value = static_cast<int16_t>(n);
  p = q;
  return true;
}

// The shape the game writes, "name",n,n,n,n,n,n,n,n, read in one pass.
bool ParsePlainRecord(std::string_view line, StoredRecord& r) {
  if (line.size() < 2 || line[0] != '"') return false;
  size_t close = line.find('"', 1);
  if (close == std::string_view::npos || close == 1) return false;
  r.name = line.substr(1, close - 1);
  const char* p = line.data() + close + 1;
  const char* end = line.data() + line.size();
  for (int16_t* field : {&r.opponentClass, &r.armour, &r.gold, &r.health, &r.maxHealth,
                         &r.killsSinceAdvance, &r.totalKills, &r.weapon}) {
    if (p == end || *p++ != ',') return false;
    if (!ReadPlainNumber(p, end, *field)) return false;
  }
  return p == end;
}

std::optional<StoredRecord> ParseRecord(std::string_view line) {
  if (StoredRecord r; ParsePlainRecord(line, r)) return r;
  std::array<std::string_view, 9> items;
  auto count = ItemViews(line, items);
  if (count != 9u || items[0].empty()) return std::nullopt;
  StoredRecord r{.name = items[0]};
  int16_t* fields[] = {&r.opponentClass,     &r.armour,     &r.gold,  &r.health, &r.maxHealth,
                       &r.killsSinceAdvance, &r.totalKills, &r.weapon};
  for (size_t i = 0; i < 8; ++i)
    if (!ParseField(items[i + 1], *fields[i])) return std::nullopt;
  return r;
}

// True when `text` lies within `bytes`.
bool ViewOf(std::string_view bytes, std::string_view text) {
  const auto begin = reinterpret_cast<uintptr_t>(bytes.data());
  const auto at = reinterpret_cast<uintptr_t>(text.data());
  return at >= begin && at + text.size() <= begin + bytes.size();
}

std::string LineText(const PlayerRecord& record) {
  std::string text = RecordLine(record);
  text.resize(text.size() - 2);
  return text;
}

}  // namespace

std::optional<std::vector<std::string>> SplitItems(std::string_view line) {
  std::vector<std::string_view> views(line.size() + 1);  // a line has no more items than this
  auto count = ItemViews(line, views);
  if (!count) return std::nullopt;
  return std::vector<std::string>(views.begin(), views.begin() + *count);
}

bool SameName(std::string_view stored, std::string_view name) {
  stored = TrimBlanks(stored);
  name = TrimBlanks(name);
  return std::equal(stored.begin(), stored.end(), name.begin(), name.end(),
                    [](char a, char b) { return UpperAscii(a) == UpperAscii(b); });
}

PlayerRecord StoredRecord::Record() const {
  return {std::string(name), opponentClass,     armour,     gold,  health,
          maxHealth,         killsSinceAdvance, totalKills, weapon};
}

GameData::GameData(std::string bytes)
    : bytes_(std::make_unique<const std::string>(std::move(bytes))) {
  lines_.reserve(bytes_->size() / kShortestRecordLine + 1);  // records are most lines
  ForEachLine(*bytes_, [this](std::string_view line) {
    if (!TrimBlanks(line).empty()) lines_.push_back({line, ParseRecord(line)});
  });
}

std::vector<PlayerRecord> GameData::Records() const {
  std::vector<PlayerRecord> records;
  for (const auto& line : lines_)
    if (line.record) records.push_back(line.record->Record());
  return records;
}

std::string_view GameData::Keep(std::string text) {
  added_.push_back(std::make_unique<const std::string>(std::move(text)));
  return *added_.back();
}

void GameData::Append(const PlayerRecord& record) {
  std::string_view text = Keep(LineText(record));
  lines_.push_back({text, ParseRecord(text)});
}

namespace {
// The index of the player's line, or the number of lines when there is none.
template <class Lines>
size_t FindLine(const Lines& lines, std::string_view name) {
  size_t i = 0;
  while (i < lines.size() && !(lines[i].record && SameName(lines[i].record->name, name))) ++i;
  return i;
}

// The start of a record's line up to the end of its name item, quotes
// included: the name exactly as it is stored.
std::string_view StoredNameItem(const GameData::Line& line) {
  const std::string_view name = line.record->name;
  const bool quoted = name.data() != line.text.data() && name.data()[-1] == '"';
  return line.text.substr(
      0, static_cast<size_t>(name.data() - line.text.data()) + name.size() + (quoted ? 1 : 0));
}

// The record's eight numbers, each after its comma.
std::string NumbersText(const PlayerRecord& r) {
  std::string text;
  for (int16_t value : {r.opponentClass, r.armour, r.gold, r.health, r.maxHealth,
                        r.killsSinceAdvance, r.totalKills, r.weapon}) {
    text += ',';
    text += NumText(value);
  }
  return text;
}
}  // namespace

const StoredRecord* GameData::Find(std::string_view name) const {
  size_t i = FindLine(lines_, name);
  return i < lines_.size() ? &*lines_[i].record : nullptr;
}

bool GameData::Replace(const PlayerRecord& player) {
  size_t i = FindLine(lines_, player.name);
  if (i == lines_.size()) return false;
  std::string_view text = Keep(std::string(StoredNameItem(lines_[i])) + NumbersText(player));
  lines_[i] = {text, ParseRecord(text)};
  return true;
}

std::vector<std::string_view> GameData::Pieces() const {
  static constexpr std::string_view kLineEnd = "\r\n";
  const std::string_view bytes = bytes_ ? std::string_view(*bytes_) : std::string_view();
  std::vector<std::string_view> pieces;
  // Extends the last piece when `text` follows it in the bytes read.
  auto add = [&](std::string_view text) {
    if (!pieces.empty() && ViewOf(bytes, pieces.back()) && ViewOf(bytes, text) &&
        pieces.back().data() + pieces.back().size() == text.data())
      pieces.back() = {pieces.back().data(), pieces.back().size() + text.size()};
    else
      pieces.push_back(text);
  };
  for (const auto& line : lines_) {
    std::string_view withEnd(line.text.data(), line.text.size() + kLineEnd.size());
    if (ViewOf(bytes, withEnd) && withEnd.ends_with(kLineEnd)) {
      add(withEnd);
    } else {
      add(line.text);
      add(kLineEnd);
    }
  }
  return pieces;
}

std::string GameData::Text() const {
  const std::vector<std::string_view> pieces = Pieces();
  size_t size = 0;
  for (std::string_view piece : pieces) size += piece.size();
  std::string text;
  text.reserve(size);
  for (std::string_view piece : pieces) text += piece;
  return text;
}

std::string RecordLine(const PlayerRecord& r) {
  return "\"" + r.name + "\"" + NumbersText(r) + "\r\n";
}

namespace {
// The name a line begins with: its first item, or for a line whose items
// cannot be split, the text of a leading quoted item.
std::string_view LeadingName(std::string_view line) {
  std::array<std::string_view, 1> first;
  if (auto count = ItemViews(line, first); count && *count > 0) return first[0];
  size_t open = line.find_first_not_of(' ');
  if (open == std::string_view::npos || line[open] != '"') return {};
  size_t close = line.find('"', open + 1);
  return close == std::string_view::npos ? std::string_view{}
                                         : line.substr(open + 1, close - open - 1);
}

template <class Readable>
std::vector<UnreadableLine> Unreadable(std::string_view text, Readable readable) {
  std::vector<UnreadableLine> lines;
  size_t number = 0;
  ForEachLine(text, [&](std::string_view line) {
    ++number;
    if (!TrimBlanks(line).empty() && !readable(line))
      lines.push_back({number, line, LeadingName(line)});
  });
  return lines;
}
}  // namespace

std::vector<UnreadableLine> UnreadableRecords(std::string_view gameData) {
  return Unreadable(gameData, [](std::string_view line) { return ParseRecord(line).has_value(); });
}

std::vector<UnreadableLine> UnreadableUsers(std::string_view userList) {
  return Unreadable(userList, [](std::string_view line) { return SplitItems(line).has_value(); });
}

std::vector<std::string> ParseUserList(std::string_view text) {
  std::vector<std::string> names;
  ForEachLine(text, [&names](std::string_view line) {
    if (auto items = SplitItems(line))
      for (auto& item : *items)
        if (!item.empty()) names.push_back(std::move(item));
  });
  return names;
}

std::optional<std::string> AddUser(std::string_view text, std::string_view name) {
  auto names = ParseUserList(text);
  auto listed = [name](const std::string& stored) { return SameName(stored, name); };
  if (std::any_of(names.begin(), names.end(), listed)) return std::nullopt;
  std::string added(text);
  if (!added.empty() && added.back() != '\n' && added.back() != '\r') added += "\r\n";
  return added + UserLine(name);
}

std::string UserLine(std::string_view name) {
  return "\"" + std::string(name) + "\"\r\n";
}
