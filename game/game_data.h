#pragma once
// The text formats of GAME.DAT and USER.LST, as pure code.
//
// GAME.DAT holds one record a line: the quoted name and eight numbers,
// separated by commas, ending in CR LF. A line that does not hold such a
// record (a damaged or hand-edited one) is kept as it stands, so that a
// rewrite never loses what it could not read.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/player_record.h"

// The items of one line: an item ends at a comma or the line end, blanks
// before it are skipped, and a double-quoted item may hold commas. Returns
// nothing when a quoted item is not closed or is followed by more than
// blanks before its comma.
std::optional<std::vector<std::string>> SplitItems(std::string_view line);

struct GameDataLine {
  std::string text;                    // the line as stored, without its line end
  std::optional<PlayerRecord> record;  // empty when the line is not a record
};

struct GameData {
  std::vector<GameDataLine> lines;

  // The records in file order.
  std::vector<PlayerRecord> Records() const;
  // Adds a record at the end.
  void Append(const PlayerRecord& record);
  // Replaces the numbers of every record whose name equals the player's
  // exactly; returns how many it replaced.
  int Replace(const PlayerRecord& player);
  // The file's bytes: every line as stored, each ending in CR LF.
  std::string Text() const;
};

GameData ParseGameData(std::string_view text);
// The record line of GAME.DAT, with its CR LF.
std::string RecordLine(const PlayerRecord& record);

// Every name in USER.LST, in file order.
std::vector<std::string> ParseUserList(std::string_view text);
// The name line of USER.LST, with its CR LF.
std::string UserLine(std::string_view name);
