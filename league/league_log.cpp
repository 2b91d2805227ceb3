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

void LeagueLog(std::string_view line) {
  Sink()(line);
}

LeagueLogSink SetLeagueLogSink(LeagueLogSink sink) {
  return std::exchange(Sink(), sink ? std::move(sink) : LeagueLogSink(ToStderr));
}
