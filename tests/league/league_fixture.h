#pragma once
// Members of one league in scratch game directories, and the league's lines
// for the sysop caught as they are written.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "league/league_log.h"
#include "league/packet.h"
#include "store/player_record.h"
#include "support/scratch_directory.h"

inline constexpr const char* kTestLeague = "Test League";

// The lines LeagueLog sends while it lives.
class CaughtLog {
 public:
  CaughtLog();
  ~CaughtLog();
  std::vector<std::string> lines;

 private:
  LeagueLogSink old_;
};

class LeagueMembers {
 public:
  // Each tag a member: a game directory that ran `league init`, all
  // holding the same LEAGUE.CFG.
  explicit LeagueMembers(const std::vector<std::string>& tags);
  std::filesystem::path Dir(const std::string& tag) const;
  // The member's GAME.DAT with these players.
  void Players(const std::string& tag, const std::vector<PlayerRecord>& players) const;
  std::string Config() const { return config_; }

  ScratchDirectory root{"league"};

 private:
  std::string config_;
};

PlayerRecord Warrior(const std::string& name, int16_t kills, int16_t gold, int16_t health = 20);
std::string ReadText(const std::filesystem::path& file);
void WriteText(const std::filesystem::path& file, const std::string& text);
// The names and values of the lists' places, "name=value", empty ones left out.
std::vector<std::string> Shown(const std::vector<struct Place>& places);
