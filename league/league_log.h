#pragma once
// Where the league's lines for the sysop go: what was set aside and why,
// what was cut. One sink, stderr unless the program points it elsewhere.
#include <functional>
#include <string_view>

using LeagueLogSink = std::function<void(std::string_view line)>;

// Sends one line (without its line end) to the sink, control bytes shown
// as '?'.
void LeagueLog(std::string_view line);
// Replaces the sink; an empty one restores stderr. Returns the old one.
LeagueLogSink SetLeagueLogSink(LeagueLogSink sink);
