/*
 * Carries out one account command per call: the arguments are parsed into a few shared locals, the
 * chosen subcommand calls the account or key functions on the data directory, and the outcome
 * becomes a line of text and an exit status. Failures go to stderr with status 1, and names are
 * escaped before they are printed.
 */
#include "server/account_command.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "base/cli_parse.h"
#include "server/account_keys.h"
#include "server/accounts.h"
#include "server/server_log.h"
#include "store/file_error.h"

namespace {

int Report(bool found, const std::string& name, const char* done) {
  std::string shown = LogEscaped(name);
  if (!found) {
    std::fprintf(stderr, "sandreavers account: no account \"%s\"\n", shown.c_str());
    return 1;
  }
  std::printf("%s \"%s\"\n", done, shown.c_str());
  return 0;
}

}  // namespace

int RunAccountCommand(int argc, const char* const* argv) {
  CLI::App app("The accounts of the callers who come straight to the server (by telnet or SSH).",
               "sandreavers account");
  std::filesystem::path dataDir = ".";
  std::string name;
  std::filesystem::path keyFile;
  app.add_option("--data-dir", dataDir, "Directory of the game's files")
      ->check(CLI::ExistingDirectory);
  // Exactly one subcommand must be given; the code after parsing relies on this to treat whatever
  // is left over as "list".
  app.require_subcommand(1);
  app.add_subcommand("list", "List the accounts; \"reset\" marks one that chooses anew");
  // The subcommands that take a NAME all write to the same variable, which works because one run
  // accepts a single subcommand.
  for (auto [command, help] :
       {std::pair{"remove", "Remove the account (its warrior stays in the game)"},
        std::pair{"reset", "Make the account's next call choose a new password"}})
    app.add_subcommand(command, help)->add_option("NAME", name, "The account")->required();
  CLI::App* addKey =
      app.add_subcommand("add-key", "Let the account log in over SSH with a public key too");
  addKey->add_option("NAME", name, "The account")->required();
  addKey->add_option("FILE", keyFile, "The public key, as OpenSSH writes it (id_ed25519.pub)")
      ->required();
  if (std::optional<ParseStop> stop = ParseArguments(app, argc, argv)) {
    // A stop with status 0 is a normal answer and goes to stdout; any other is an error.
    std::fputs(stop->text.c_str(), stop->status == 0 ? stdout : stderr);
    return stop->status;
  }
  try {
    if (app.got_subcommand("remove")) return Report(RemoveAccount(dataDir, name), name, "removed");
    if (app.got_subcommand("reset")) return Report(ResetAccount(dataDir, name), name, "reset");
    if (app.got_subcommand("add-key")) {
      // An empty string means success, which includes a key the account already had.
      std::string problem = AddAccountKey(dataDir, name, keyFile);
      if (!problem.empty()) {
        std::fprintf(stderr, "sandreavers account: %s\n", LogEscaped(problem).c_str());
        return 1;
      }
      return Report(true, name, "key added for");
    }
    // Only "list" gets this far, since the other subcommands have returned. An empty hash is what
    // marks an account as reset.
    for (const Account& account : ReadAccounts(dataDir))
      std::printf("%-30s %s\n", LogEscaped(account.name).c_str(),
                  account.hash.empty() ? "reset" : "password set");
  } catch (const FileError& error) {
    std::fprintf(stderr, "sandreavers account: %s\n", LogEscaped(error.what()).c_str());
    return 1;
  }
  return 0;
}
