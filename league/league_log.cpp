#include "league/league_log.h"

#include <cstdio>
#include <string>
#include <utility>

namespace {

void ToStderr(std::string_view line) {
  std::fprintf(stderr, "sandreavers league: %.*s\n", static_cast<int>(line.size()), line.data());
}

LeagueLogSink& Sink() {
  static LeagueLogSink sink = ToStderr;
  return sink;
}

}  // namespace

// A packet's name and what it claims to be come from whoever sent it: a
// control byte among them could rewrite the sysop's terminal or forge a
// line of the log, so each one goes as a '?'.
void LeagueLog(std::string_view line) {
  std::string shown(line);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  Sink()(shown);
}

LeagueLogSink SetLeagueLogSink(LeagueLogSink sink) {
  return std::exchange(Sink(), sink ? std::move(sink) : LeagueLogSink(ToStderr));
}
