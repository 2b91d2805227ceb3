#pragma once
// The text formats of GAME.DAT and USER.LST, as pure code.
//
// GAME.DAT holds one record a line: the quoted name and eight numbers,
// separated by commas, ending in CR LF. A line that does not hold such a
// record (a damaged or hand-edited one) is kept as it stands, so that a
// rewrite never loses what it could not read.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/player_record.h"

// The items of one line: an item ends at a comma or the line end, blanks
// before it are skipped (and blanks after an unquoted one), and a
// double-quoted item may hold commas. Returns nothing when a quoted item is
// not closed or is followed by more than blanks before its comma.
std::optional<std::vector<std::string>> SplitItems(std::string_view line);

// Whether a stored name is the player's: letter case and blanks at either
// end do not count. Every lookup of a player (login, save, USER.LST) goes
// through this one rule.
bool SameName(std::string_view stored, std::string_view name);

// A record as it stands in the file's bytes; the name is a view of them.
struct StoredRecord {
  std::string_view name;
  int16_t opponentClass = 0, armour = 0, gold = 0, health = 0, maxHealth = 0, killsSinceAdvance = 0,
          totalKills = 0, weapon = 0;
  PlayerRecord Record() const;
};

// The lines of GAME.DAT. The views stay valid while the object lives, moves
// included.
class GameData {
 public:
  struct Line {
    std::string_view text;               // as stored, without its line end
    std::optional<StoredRecord> record;  // empty when the line is not a record
  };

  GameData() = default;
  explicit GameData(std::string bytes);

  const std::vector<Line>& Lines() const { return lines_; }
  // Copies of the records, in file order.
  std::vector<PlayerRecord> Records() const;
  // Adds a record at the end.
  void Append(const PlayerRecord& record);
  // The player's record: the first whose name is SameName as the player's;
  // null when there is none.
  const StoredRecord* Find(std::string_view name) const;
  // Writes the player's numbers into the record Find gives, under the name
  // as it is stored there; false when the player has no record.
  bool Replace(const PlayerRecord& player);
  // The file's bytes: every line as stored, each ending in CR LF.
  std::string Text() const;
  // The same bytes as pieces to be written one after the other, valid while
  // the object lives: lines that stand in the file as they will be written
  // are handed on from the bytes read, a stretch of them at a time.
  std::vector<std::string_view> Pieces() const;

 private:
  // Keeps a text for the object's life and returns a view of it.
  std::string_view Keep(std::string text);
  std::unique_ptr<const std::string> bytes_;
  std::vector<std::unique_ptr<const std::string>> added_;  // texts of new and changed lines
  std::vector<Line> lines_;
};

// What the top ten reads of a record: where its line starts in the bytes
// read, and its two ranked numbers.
struct RankedNumbers {
  uint32_t line = 0;
  int16_t gold = 0, totalKills = 0;
};

// A save of the player's numbers into GAME.DAT's bytes, made in one pass:
// of every other line it reads only whether it holds a record and, if so,
// its gold and kills and its home; the lines that stand as they will be written are
// handed on as stretches of the bytes read. The bytes written are those of
// GameData's Replace and Pieces over the same bytes, and the numbers those
// RankPlayers would read there. The bytes must outlive the object, which
// holds no table of lines, and be fewer than 4 GB (a line's start is held
// in 32 bits).
class GameDataSave {
 public:
  GameDataSave(std::string_view bytes, const PlayerRecord& player);
  GameDataSave(const GameDataSave&) = delete;
  GameDataSave& operator=(const GameDataSave&) = delete;

  // Whether the player has a record, now holding the player's numbers.
  bool Found() const { return !changed_.empty(); }
  // The file's new bytes, to be written one after the other.
  const std::vector<std::string_view>& Pieces() const { return pieces_; }
  // Every record's numbers in file order, the player's as saved.
  const std::vector<RankedNumbers>& Records() const { return records_; }
  // Whether the records come from more than one home (SameHome).
  bool SeveralHomes() const { return severalHomes_; }
  // The stored name of the record whose line starts at `line`.
  std::string_view NameAt(uint32_t line) const;

 private:
  void Scan(const PlayerRecord& player);
  std::string_view bytes_;
  std::string changed_;  // the player's line as it is now, with its CR LF
  std::vector<std::string_view> pieces_;
  std::vector<RankedNumbers> records_;
  bool severalHomes_ = false;
};

// A line of GAME.DAT or USER.LST that holds no record the game can read,
// numbered from 1 as the file counts its lines (blank ones included, which
// are never unreadable), with the name it begins with when that much can
// be read.
struct UnreadableLine {
  size_t number;
  std::string_view text;
  std::string_view name;
};
std::vector<UnreadableLine> UnreadableRecords(std::string_view gameData);
std::vector<UnreadableLine> UnreadableUsers(std::string_view userList);

// The record line of GAME.DAT, with its CR LF.
std::string RecordLine(const PlayerRecord& record);

// Every name in USER.LST, in file order.
std::vector<std::string> ParseUserList(std::string_view text);
// USER.LST's text with the player's name line added at its end; nothing
// when SameName finds the player there already.
std::optional<std::string> AddUser(std::string_view text, std::string_view name);
// The name line of USER.LST, with its CR LF.
std::string UserLine(std::string_view name);
