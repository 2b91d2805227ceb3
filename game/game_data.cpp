/*
 * Turns the text of GAME.DAT into lines and records and back into bytes, and reads and writes the
 * names of USER.LST. GameData owns the text it is given; its lines are views into that text or
 * into strings kept in added_, so both must live as long as the lines. ParseRecord tries the exact
 * written shape first and falls back to a more tolerant reader. Append and Replace put in freshly
 * written lines, and Pieces joins them with the untouched stretches of the original.
 */
#include "game/game_data.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "door/text.h"

namespace {

// "A",0,0,0,0,0,0,0,0 with its CR LF.
constexpr size_t kShortestRecordLine = 21;

// Calls `take` with each line of the text, split at LF with a CR before it
// dropped. A last line without its line end still counts.
template <class Take>
void ForEachLine(std::string_view text, Take take) {
  while (!text.empty()) {
    const char* end = static_cast<const char*>(std::memchr(text.data(), '\n', text.size()));
    size_t length = end ? static_cast<size_t>(end - text.data()) : text.size();
    std::string_view line = text.substr(0, length);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    take(line);
    // Without an LF there is no extra byte to skip, and the text ends up empty, which stops the
    // loop.
    text.remove_prefix(end ? length + 1 : length);
  }
}

// Only spaces are trimmed; a tab stays and makes a number field fail.
std::string_view TrimBlanks(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Splits a line into at most items.size() items; returns how many there
// were (items.size() + 1 when there were more), or nothing when the line
// cannot be read.
std::optional<size_t> ItemViews(std::string_view line, std::span<std::string_view> items) {
  // An empty line yields one empty item, and a trailing comma adds one: "1," gives "1" and "".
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
    // Checked before storing, so a tenth item for nine places returns 10 and nothing is written
    // past the end.
    if (count == items.size()) return count + 1;
    items[count++] = item;
    if (pos >= line.size()) return count;
    ++pos;  // the comma
  }
}

// A stored number: an optional minus and digits, within 16 bits; blanks
// after it are allowed.
bool ParseField(std::string_view item, int16_t& value) {
  item = TrimBlanks(item);
  const char* end = item.data() + item.size();
  // from_chars refuses a plus sign and reports 40000 as out of range; comparing stop with end
  // refuses "12x".
  auto [stop, error] = std::from_chars(item.data(), end, value);
  return !item.empty() && error == std::errc() && stop == end;
}

// A number as the game writes it: an optional minus and one to five
// digits, within 16 bits. Anything else is left to the general reading.
bool ReadPlainNumber(const char*& p, const char* end, int16_t& value) {
  const bool negative = p != end && *p == '-';
  const char* digits = negative ? p + 1 : p;
  const char* q = digits;
  int32_t n = 0;
  while (q != end && *q >= '0' && *q <= '9' && q - digits < 5) n = n * 10 + (*q++ - '0');
  // Five digits at most keep n within 99999; a sixth digit still waiting means the number is too
  // long for this reader.
  if (q == digits || (q != end && *q >= '0' && *q <= '9')) return false;
  // Negated before the range check, so that -32768 passes while 32768 does not.
  if (negative) n = -n;
  if (n < INT16_MIN || n > INT16_MAX) return false;
  value = static_cast<int16_t>(n);
  // The caller's position moves only on success.
  p = q;
  return true;
}

// The shape the game writes, "name",n,n,n,n,n,n,n,n, read in one pass.
bool ParsePlainRecord(std::string_view line, StoredRecord& r) {
  if (line.size() < 2 || line[0] != '"') return false;
  size_t close = line.find('"', 1);
  // An empty name is refused here, as ParseRecord also does after the general reading.
  if (close == std::string_view::npos || close == 1) return false;
  r.name = line.substr(1, close - 1);
  const char* p = line.data() + close + 1;
  const char* end = line.data() + line.size();
  // The order of these fields is the file format: it must match the list in ParseRecord and the
  // one in RecordLine.
  for (int16_t* field : {&r.opponentClass, &r.armour, &r.gold, &r.health, &r.maxHealth,
                         &r.killsSinceAdvance, &r.totalKills, &r.weapon}) {
    if (p == end || *p++ != ',') return false;
    if (!ReadPlainNumber(p, end, *field)) return false;
  }
  return p == end;
}

std::optional<StoredRecord> ParseRecord(std::string_view line) {
  // A failed attempt may have filled some fields, so the general reading below starts with a new
  // record.
  if (StoredRecord r; ParsePlainRecord(line, r)) return r;
  std::array<std::string_view, 9> items;
  auto count = ItemViews(line, items);
  // An unreadable line has no count, which also compares unequal to 9.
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
  // Compared as integers, because ordering pointers into different strings is not defined by the
  // language.
  const auto begin = reinterpret_cast<uintptr_t>(bytes.data());
  const auto at = reinterpret_cast<uintptr_t>(text.data());
  return at >= begin && at + text.size() <= begin + bytes.size();
}

std::string LineText(const PlayerRecord& record) {
  std::string text = RecordLine(record);
  // Drops the CR LF, since stored lines go without it and Pieces puts it back.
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

// Copies the name out of the view, so the result does not depend on the GameData it came from.
PlayerRecord StoredRecord::Record() const {
  return {std::string(name), opponentClass,     armour,     gold,  health,
          maxHealth,         killsSinceAdvance, totalKills, weapon};
}

GameData::GameData(std::string bytes)
    : bytes_(std::make_unique<const std::string>(std::move(bytes))) {
  lines_.reserve(bytes_->size() / kShortestRecordLine + 1);  // records are most lines
  ForEachLine(*bytes_, [this](std::string_view line) {
    // Lines of nothing but spaces are dropped here and do not return in a rewrite.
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
  // Each string has its own heap allocation, so views into it stay valid when added_ grows.
  added_.push_back(std::make_unique<const std::string>(std::move(text)));
  return *added_.back();
}

void GameData::Append(const PlayerRecord& record) {
  std::string_view text = Keep(LineText(record));
  // Parsed from the kept text, so the record's name points there and not into the caller's record.
  lines_.push_back({text, ParseRecord(text)});
}

// Records sharing the name all receive the same new line; 0 means none matched and nothing
// changed.
int GameData::Replace(const PlayerRecord& player) {
  int replaced = 0;
  for (auto& line : lines_) {
    if (!line.record || line.record->name != player.name) continue;
    std::string_view text = Keep(LineText(player));
    line = {text, ParseRecord(text)};
    ++replaced;
  }
  return replaced;
}

std::vector<std::string_view> GameData::Pieces() const {
  // Static, because the returned views point to it after the function ends.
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
    // The range check must come first: a last line without CR LF has no two bytes behind it to
    // look at.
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
  ForEachLine(text, [&names](std::string_view line) {
    // A line may hold several names; one that cannot be split is skipped whole.
    if (auto items = SplitItems(line))
      for (auto& item : *items)
        if (!item.empty()) names.push_back(std::move(item));
  });
  return names;
}

// The quotes keep a name with a comma in it as one item when ParseUserList reads it back.
std::string UserLine(std::string_view name) {
  return "\"" + std::string(name) + "\"\r\n";
}
