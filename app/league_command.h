#pragma once
// `sandreavers league`: joining a league, and its packets in and out.
// argv[0] is "league".
int RunLeague(int argc, const char* const* argv);
