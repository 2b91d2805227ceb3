#pragma once
// The player files of a game directory: USER.LST, GAME.DAT and SCORE.BLT.
// Every read-change-write holds the lock on GAME.LCK for its whole span, so
// several nodes of a BBS can share the directory without losing updates,
// and every rewrite replaces its file whole. Missing or empty files mean
// no players yet. Errors throw FileError.
#include <filesystem>
#include <string>

#include "store/file_lock.h"
#include "store/player_record.h"
#include "store/ranking.h"

inline constexpr const char* kUserList = "USER.LST";
inline constexpr const char* kGameData = "GAME.DAT";
inline constexpr const char* kScoreBulletin = "SCORE.BLT";
inline constexpr const char* kPlayerFilesLock = "GAME.LCK";

// The new-player values under the caller's name.
PlayerRecord NewPlayer(const std::string& name);

struct Login {
  PlayerRecord record;
  bool returning = false;  // false: a new warrior, just added to the files
};

// Finds the caller's record (the first in GAME.DAT that SameName gives the
// caller); its numbers are taken under the caller's name, gold below 0 as
// 0. A caller without a record gets a new player's record, appended to
// GAME.DAT; a caller not yet in USER.LST is appended there. `wait` says how
// to wait for another node's lock.
Login LoginPlayer(const std::filesystem::path& dir, const std::string& name,
                  const LockWait& wait = {});

// Writes the player's numbers into the record the login found, under its
// stored name, keeps every other line as it is, and rewrites SCORE.BLT
// from the result. Returns the top-ten lists written there, ranked from the
// records as saved.
TopLists StorePlayer(const std::filesystem::path& dir, const PlayerRecord& player,
                     const LockWait& wait = {});
