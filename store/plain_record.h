#pragma once
// Reading a GAME.DAT record of the shape the game writes,
// "name",n,n,n,n,n,n,n,n CR LF, thirty-two bytes at a time (the name, then
// the numbers): a save reads every record of the roster for the top ten,
// and this is what most of them look like.
#include <cstdint>
#include <string_view>

// What the top ten reads of a record: its stored name and ranked numbers.
struct RankedView {
  std::string_view name;
  int16_t gold = 0, totalKills = 0;
};

// The record at `p`, when its line is of the game's shape, its quoted name
// fits in 32 bytes and its numbers with their CR LF in the next 32 (and 72
// are left before `end`): returns where the next line starts. Returns null
// for anything else, which the caller reads the general way; what this
// accepts, that way reads alike.
const char* ReadPlainRanked(const char* p, const char* end, RankedView& record);
