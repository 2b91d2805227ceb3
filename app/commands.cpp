/*
 * Holds the table of commands and the two ways to read it: whole, as HelpText does, or by name.
 * The small functions in front bring entry points with different parameters to the one signature
 * the table needs; only Serve passes the program's name on.
 */
#include "app/commands.h"

#include <algorithm>
#include <array>

#include "app/league_command.h"
#include "server/account_command.h"
#include "server/server.h"
#include "watch/watch.h"

namespace {

int Serve(const char* program, int argc, const char* const* argv) {
  return ServeMain(program, argc, argv);
}

int Watch(const char*, int argc, const char* const* argv) {
  return RunWatch(argc, argv);
}

int League(const char*, int argc, const char* const* argv) {
  return RunLeague(argc, argv);
}

int Account(const char*, int argc, const char* const* argv) {
  return RunAccountCommand(argc, argv);
}

// The table lives as long as the program, so the spans and pointers handed out stay valid.
// FindCommand matches names exactly, case included.
constexpr std::array kCommands{
    Command{"serve", "serve callers that a BBS hands over by RLogin, a node each", Serve},
    Command{"watch", "list the calls in progress, or watch one node's screen live", Watch},
    Command{"account", "list, reset or remove the accounts of callers who come straight in",
            Account},
    Command{"league", "make this game a league member, and export, import or relay its packets",
            League},
};

}  // namespace

std::span<const Command> Commands() {
  return kCommands;
}

const Command* FindCommand(std::string_view name) {
  auto found = std::find_if(kCommands.begin(), kCommands.end(),
                            [name](const Command& command) { return command.name == name; });
  return found == kCommands.end() ? nullptr : &*found;
}
