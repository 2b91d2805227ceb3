// Fuzzes the reading of GAME.DAT and USER.LST. The input's first line is
// the caller's name as a drop file might give it, the rest the file's text.
// A save of what was read must read back the same: every line and record
// in place, the caller's record (found or added) holding what was saved,
// and USER.LST naming everyone it named before plus the new caller.
// `make fuzz` builds and runs it (build-fuzz/player_files_fuzz takes
// libFuzzer's options).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"
#include "fuzz/fuzz_check.h"
#include "store/game_data.h"
#include "store/ranking.h"
#include "store/safe_name.h"
#include "store/score_bulletin.h"

namespace {

// The same lines with the same records.
void CheckSameLines(const GameData& a, const GameData& b) {
  FUZZ_CHECK(a.Lines().size() == b.Lines().size());
  for (size_t i = 0; i < a.Lines().size(); ++i) {
    const auto& x = a.Lines()[i];
    const auto& y = b.Lines()[i];
    FUZZ_CHECK(x.text == y.text);
    FUZZ_CHECK(x.record.has_value() == y.record.has_value());
    if (x.record) FUZZ_CHECK(x.record->Record() == y.record->Record());
  }
}

// The caller's values after a call: something changed in every field.
PlayerRecord Played(PlayerRecord record) {
  for (int16_t* field :
       {&record.opponentClass, &record.armour, &record.gold, &record.health, &record.maxHealth,
        &record.killsSinceAdvance, &record.totalKills, &record.weapon})
    *field = SaturatingAdd(*field, *field == INT16_MAX ? -1 : 1);
  return record;
}

void CheckGameData(const std::string& text, const std::string& caller) {
  GameData read(text);
  GameData reread(read.Text());
  CheckSameLines(read, reread);
  FUZZ_CHECK(reread.Text() == read.Text());
  ScoreBulletin(RankPlayers(read));

  const size_t records = read.Records().size();
  PlayerRecord saved;
  const bool returning = read.Find(caller) != nullptr;
  if (const StoredRecord* found = read.Find(caller)) {
    saved = Played(found->Record());
    saved.name = caller;
    const std::string stored(found->name);
    FUZZ_CHECK(read.Replace(saved));
    saved.name = stored;
  } else {
    saved = Played(PlayerRecord{.name = caller, .gold = 100, .health = 20, .maxHealth = 20});
    read.Append(saved);
  }
  // The one-pass save writes the same bytes and ranks the same places.
  const GameDataSave save(text, saved);
  std::string written;
  for (std::string_view piece : save.Pieces()) written += piece;
  FUZZ_CHECK(save.Found() == returning);
  if (returning) FUZZ_CHECK(written == read.Text());
  const TopLists ranked = RankPlayers(read), scanned = RankPlayers(save);
  if (returning)
    for (size_t i = 0; i < ranked.gold.size(); ++i)
      FUZZ_CHECK(scanned.gold[i].name == ranked.gold[i].name &&
                 scanned.gold[i].value == ranked.gold[i].value &&
                 scanned.kills[i].name == ranked.kills[i].name &&
                 scanned.kills[i].value == ranked.kills[i].value);

  GameData after(read.Text());
  CheckSameLines(read, after);
  const StoredRecord* found = after.Find(caller);
  FUZZ_CHECK(found && found->Record() == saved);
  FUZZ_CHECK(after.Records().size() == records + (returning ? 0 : 1));
}

void CheckUserList(const std::string& text, const std::string& caller) {
  auto names = ParseUserList(text);
  auto added = AddUser(text, caller);
  const bool listed = std::any_of(names.begin(), names.end(),
                                  [&](const std::string& name) { return SameName(name, caller); });
  FUZZ_CHECK(added.has_value() != listed);
  if (!added) return;
  names.push_back(caller);
  FUZZ_CHECK(ParseUserList(*added) == names);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t end = std::min(input.find('\n'), input.size());
  std::string caller = SafeName(input.substr(0, end));
  std::string text(input.substr(std::min(end + 1, input.size())));
  CheckGameData(text, caller);
  CheckUserList(text, caller);
  return 0;
}
