#include "store/game_data.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "base/text.h"
#include "store/plain_record.h"
#include "store/player_key.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// A record's numbers in the order they are stored.
constexpr int16_t StoredRecord::*kNumbers[] = {
    &StoredRecord::opponentClass, &StoredRecord::armour,    &StoredRecord::gold,
    &StoredRecord::health,        &StoredRecord::maxHealth, &StoredRecord::killsSinceAdvance,
    &StoredRecord::totalKills,    &StoredRecord::weapon};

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
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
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

// The shape the game writes, "name",n,n,n,n,n,n,n,n, read in one pass from
// `p`: where the record's last number ends, or null when the bytes there
// do not start with that shape. The name stops at a line end.
const char* ReadPlainFields(const char* p, const char* end, StoredRecord& r) {
  if (p == end || *p != '"') return nullptr;
  const char* close = p + 1;
  while (close != end && *close != '"' && *close != '\r' && *close != '\n') ++close;
  if (close == end || *close != '"' || close == p + 1) return nullptr;
  r.name = std::string_view(p + 1, static_cast<size_t>(close - p - 1));
  p = close + 1;
  for (int16_t StoredRecord::*field : kNumbers)
    if (p == end || *p++ != ',' || !ReadPlainNumber(p, end, r.*field)) return nullptr;
  return p;
}

bool ParsePlainRecord(std::string_view line, StoredRecord& r) {
  const char* end = line.data() + line.size();
  return ReadPlainFields(line.data(), end, r) == end;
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
std::string_view StoredNameItem(std::string_view text, std::string_view name) {
  const bool quoted = name.data() != text.data() && name.data()[-1] == '"';
  return text.substr(
      0, static_cast<size_t>(name.data() - text.data()) + name.size() + (quoted ? 1 : 0));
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
  std::string_view text = Keep(std::string(StoredNameItem(lines_[i].text, lines_[i].record->name)) +
                               NumbersText(player));
  lines_[i] = {text, ParseRecord(text)};
  return true;
}

std::vector<std::string_view> GameData::Pieces() const {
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

namespace {
// The line that starts at `p`, up to its end (CR LF, LF, a lone CR or the
// end of the bytes), as ForEachLine reads it.
struct LineAt {
  std::string_view text;
  const char* next;  // where the next line starts
  bool asStored;     // ends in CR LF, as a rewrite writes it
};

LineAt ReadLineAt(const char* p, const char* end) {
  const char* stop = p;
  while (stop != end && *stop != '\r' && *stop != '\n') ++stop;
  const bool crLf = end - stop >= 2 && stop[0] == '\r' && stop[1] == '\n';
  return {std::string_view(p, static_cast<size_t>(stop - p)),
          stop == end ? end : stop + (crLf ? 2 : 1), crLf};
}

std::optional<RankedView> Ranked(const std::optional<StoredRecord>& record) {
  if (!record) return std::nullopt;
  return RankedView{record->name, record->gold, record->totalKills};
}

// The line at `p` and what the top ten reads of its record, if it holds
// one: the shape the game writes is read in place, a window at a time
// where it can be, anything else as ParseRecord reads a line.
LineAt ReadRecordAt(const char* p, const char* end, std::optional<RankedView>& record) {
  RankedView ranked;
  if (const char* next = ReadPlainRanked(p, end, ranked)) {
    record = ranked;
    return {std::string_view(p, static_cast<size_t>(next - p) - kLineEnd.size()), next, true};
  }
  StoredRecord plain;
  const char* last = ReadPlainFields(p, end, plain);
  if (last && end - last >= 2 && last[0] == '\r' && last[1] == '\n') {
    record = Ranked(plain);
    return {std::string_view(p, static_cast<size_t>(last - p)), last + 2, true};
  }
  LineAt line = ReadLineAt(p, end);
  record = Ranked(ParseRecord(line.text));
  return line;
}

// The tag of a stored name's home; a name that starts with neither a blank
// nor "[", as most do, has none.
std::string_view HomeTag(std::string_view name) {
  if (name.empty() || (name[0] != ' ' && name[0] != '[')) return {};
  return SplitPlayerKey(name).tag;
}

// The size of a record for room made ahead: a little below most records,
// so a roster rarely outgrows it, not so far below that it wastes much.
constexpr size_t kTypicalRecord = 32;
}  // namespace

GameDataSave::GameDataSave(std::string_view bytes, const PlayerRecord& player) : bytes_(bytes) {
  Scan(player);
}

void GameDataSave::Scan(const PlayerRecord& player) {
  const char* const begin = bytes_.data();
  const char* const end = begin + bytes_.size();
  const char* stretch = begin;  // the first byte read that is not yet handed on
  auto handOnTo = [&](const char* to) {
    if (to != stretch) pieces_.emplace_back(stretch, static_cast<size_t>(to - stretch));
  };
  // The records' homes are told apart by their tags, which hold no blanks,
  // so SameName compares them as SameHome would.
  std::string_view firstHome;
  const std::string_view wanted = TrimBlanks(player.name);
  // Most names differ in their length or their last letter, looked at
  // before the whole name.
  auto isPlayer = [&](std::string_view name) {
    name = TrimBlanks(name);
    return name.size() == wanted.size() &&
           (name.empty() || UpperAscii(name.back()) == UpperAscii(wanted.back())) &&
           SameName(name, wanted);
  };
  records_.reserve(bytes_.size() / kTypicalRecord);
  for (const char* p = begin; p != end;) {
    std::optional<RankedView> record;
    const LineAt line = ReadRecordAt(p, end, record);
    const auto at = static_cast<uint32_t>(p - begin);
    if (record && !Found() && isPlayer(record->name)) {
      changed_ = std::string(StoredNameItem(line.text, record->name)) + NumbersText(player);
      changed_ += kLineEnd;
      record = Ranked(
          ParseRecord(std::string_view(changed_).substr(0, changed_.size() - kLineEnd.size())));
      handOnTo(p);
      pieces_.push_back(changed_);
      stretch = line.next;
    } else if (!record && TrimBlanks(line.text).empty()) {
      handOnTo(p);  // a blank line is not written again
      stretch = line.next;
    } else if (!line.asStored) {
      handOnTo(p + line.text.size());
      pieces_.push_back(kLineEnd);
      stretch = line.next;
    }
    if (record) {
      const std::string_view home = HomeTag(record->name);
      if (records_.empty())
        firstHome = home;
      else if (!severalHomes_)
        severalHomes_ = !SameName(firstHome, home);
      records_.push_back({at, record->gold, record->totalKills});
    }
    p = line.next;
  }
  handOnTo(end);
}

std::string_view GameDataSave::NameAt(uint32_t line) const {
  const LineAt at = ReadLineAt(bytes_.data() + line, bytes_.data() + bytes_.size());
  const std::optional<StoredRecord> record = ParseRecord(at.text);
  return record ? record->name : std::string_view();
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
