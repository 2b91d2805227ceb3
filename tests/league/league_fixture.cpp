/*
 * Sets up a test league on disk, with small helpers for its files and log. LeagueMembers
 * initialises a directory per tag while gathering the member lines, then writes one shared config
 * to them all; Players fills in a member's game data afterwards. CaughtLog replaces the log sink
 * for its own lifetime.
 */
#include "league/league_fixture.h"

#include <fstream>
#include <sstream>

#include "league/league_member.h"
#include "store/game_data.h"
#include "store/player_store.h"
#include "store/ranking.h"

namespace fs = std::filesystem;

// The sink captures this, so the object must stay where it was built; lines is declared before
// old_ and so exists before the sink can write to it.
CaughtLog::CaughtLog()
    : old_(SetLeagueLogSink([this](std::string_view line) { lines.emplace_back(line); })) {}

CaughtLog::~CaughtLog() {
  SetLeagueLogSink(old_);
}

LeagueMembers::LeagueMembers(const std::vector<std::string>& tags) {
  config_ = std::string(kTestLeague) + "\n";
  for (const std::string& tag : tags) {
    fs::create_directory(Dir(tag));
    InitMember(Dir(tag), {kTestLeague, tag, "The " + tag + " BBS", kDefaultQuietDays});
    config_ += OwnMemberLine(Dir(tag)) + "\n";
  }
  // A second pass, because config_ holds every member's line only after the first loop.
  for (const std::string& tag : tags) WriteText(Dir(tag) / kLeagueConfigFile, config_);
}

fs::path LeagueMembers::Dir(const std::string& tag) const {
  return root.path / tag;
}

void LeagueMembers::Players(const std::string& tag,
                            const std::vector<PlayerRecord>& players) const {
  std::string text;
  for (const PlayerRecord& p : players) text += RecordLine(p);
  WriteText(Dir(tag) / kGameData, text);
}

PlayerRecord Warrior(const std::string& name, int16_t kills, int16_t gold, int16_t health) {
  PlayerRecord p{.name = name};
  p.totalKills = kills;
  p.gold = gold;
  p.health = health;
  p.maxHealth = 20;
  return p;
}

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

std::vector<std::string> Shown(const std::vector<Place>& places) {
  std::vector<std::string> shown;
  for (const Place& p : places)
    if (!p.name.empty()) shown.push_back(p.name + "=" + std::to_string(p.value));
  return shown;
}
