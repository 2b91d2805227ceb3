#pragma once
// Packets in and out of a game directory. Both hold the player files' lock
// (GAME.LCK) while they read and change the league's files, so they run
// safely beside the game's nodes and beside each other. An import reads
// and checks packets without the lock and takes them a batch a hold, so a
// node's save never waits for a long import.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "store/file_lock.h"

// Writes this member's standings as a new packet in `outdir`, under a
// temporary name (a dot first, which mailers pass over) renamed into place;
// returns the packet's path. The sequence number is the time, or one more
// than the last when that is not greater, so it only grows, even after
// the directory is restored from a backup. Throws LeagueError or FileError.
std::filesystem::path ExportStandings(const std::filesystem::path& dir,
                                      const std::filesystem::path& outdir, int64_t now,
                                      const LockWait& wait = {});

struct ImportReport {
  int taken = 0;     // packets that replaced a member's standings
  int setAside = 0;  // packets moved to bad/, each with a log line
};

// Takes every packet (a file named *.league) in `indir`: a good one
// replaces its member's standings and is removed, a bad one is moved into
// `indir`/bad/ with a log line saying why. With `relay`, every good packet
// is first copied, as it came, into relay/TAG/ for every other member TAG
// of the league: the hub's file boxes. Throws LeagueError or FileError for
// what stops the whole import (no LEAGUE.CFG, a lock not had).
ImportReport ImportPackets(const std::filesystem::path& dir, const std::filesystem::path& indir,
                           int64_t now, const std::optional<std::filesystem::path>& relay = {},
                           const LockWait& wait = {});
