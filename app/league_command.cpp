/*
 * Runs one league subcommand on a game directory and prints its result to stdout. RunLeague parses
 * first, then opens the log and hooks it into the league's messages, and only then lets Run do the
 * work. Failures inside Run come back as exceptions, which become a line on stderr and status 1.
 */
#include "app/league_command.h"

#include <chrono>
#include <cstdio>

#include "app/call_log.h"
#include "base/cli_parse.h"
#include "base/log.h"
#include "league/league_exchange.h"
#include "league/league_log.h"
#include "league/league_member.h"

namespace fs = std::filesystem;

namespace {

// Filled by the parse, and only in part: export's --to lands in `to`, relay's --to in `boxes`, and
// `from` serves both import and relay.
struct LeagueOptions {
  fs::path dataDir = ".";
  MemberIdentity identity;
  fs::path to, from, boxes;
};

int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void AddCommands(CLI::App& app, LeagueOptions& o) {
  // Exactly one subcommand must be given. Run relies on this: its last branch takes whatever is
  // not init, member or export as an import or a relay.
  app.require_subcommand(1);
  app.add_option("--data-dir", o.dataDir, "The game's directory (the current one)")
      ->check(CLI::ExistingDirectory);
  CLI::App* init =
      app.add_subcommand("init", "Make this game a league member: a tag and a key pair");
  init->add_option("--league", o.identity.league, "The league's name, as LEAGUE.CFG gives it")
      ->required();
  init->add_option("--tag", o.identity.tag, "This BBS's tag: 1 to 8 letters and digits")
      ->required();
  init->add_option("--bbs", o.identity.bbs, "This BBS's name (the tag)");
  init->add_option("--quiet-days", o.identity.quietDays,
                   "Days without a packet after which a member is shown as quiet (7)")
      ->check(CLI::Range(1, 3650));
  app.add_subcommand("member", "Print this member's line for the coordinator's LEAGUE.CFG");
  app.add_subcommand("export", "Write this member's standings as a signed packet")
      ->add_option("--to", o.to, "The folder the packet goes to (the mailer's file box)")
      ->required()
      ->check(CLI::ExistingDirectory);
  app.add_subcommand("import", "Take the league's packets; bad ones go to bad/ with a log line")
      ->add_option("--from", o.from, "The folder packets arrive in (the mailer's inbound)")
      ->required()
      ->check(CLI::ExistingDirectory);
  CLI::App* relay = app.add_subcommand(
      "relay", "As import, and copy each good packet into every other member's file box");
  relay->add_option("--from", o.from, "The folder packets arrive in")
      ->required()
      ->check(CLI::ExistingDirectory);
  relay->add_option("--to", o.boxes, "The folder holding a file box a member, named by its tag")
      ->required()
      ->check(CLI::ExistingDirectory);
}

void Run(const CLI::App& app, LeagueOptions& o) {
  if (app.got_subcommand("init")) {
    // The tag can stand in for the name only now, when all options are read, and it must do so
    // before InitMember gets the identity.
    if (o.identity.bbs.empty()) o.identity.bbs = o.identity.tag;
    InitMember(o.dataDir, o.identity);
    std::printf("%s\n", OwnMemberLine(o.dataDir).c_str());
  } else if (app.got_subcommand("member")) {
    std::printf("%s\n", OwnMemberLine(o.dataDir).c_str());
  } else if (app.got_subcommand("export")) {
    std::printf("%s\n", ExportStandings(o.dataDir, o.to, Now()).c_str());
  } else {
    // Import and relay differ only in the last argument: without a folder of boxes, no box is
    // named for copies.
    const bool relay = app.got_subcommand("relay");
    ImportReport report =
        ImportPackets(o.dataDir, o.from, Now(), relay ? std::optional(o.boxes) : std::nullopt);
    std::printf("%d taken, %d set aside\n", report.taken, report.setAside);
  }
}

}  // namespace

int RunLeague(int argc, const char* const* argv) {
  CLI::App app("The league: one top ten across BBSes, carried as signed packets", "league");
  LeagueOptions options;
  AddCommands(app, options);
  // The parse comes before the log because --data-dir decides where the log file lies.
  if (auto stop = ParseArguments(app, argc, argv)) {
    std::fputs(stop->text.c_str(), stop->status == 0 ? stdout : stderr);
    return stop->status;
  }
  // What is set aside and why goes to stderr (a timer's journal), and to
  // the game's log with the calls.
  SysopLog log("league: ", options.dataDir / kLogFileName, [](std::string_view why) {
    // A string_view need not end in a null, so its length goes along.
    std::fprintf(stderr, "%.*s\n", int(why.size()), why.data());
  });
  // Setting a sink returns the one it replaces, so this call fetches the current sink for the next
  // one to wrap. Both must come before Run, or its messages would miss the log.
  LeagueLogSink toStderr = SetLeagueLogSink(nullptr);
  SetLeagueLogSink([&log, &toStderr](std::string_view line) {
    toStderr(line);
    log.Note(line);
  });
  try {
    Run(app, options);
    // Packets set aside are only counted in Run's output; they do not by themselves change the
    // status.
    return 0;
  } catch (const std::exception& error) {  // LeagueError, FileError, a folder not read
    std::fprintf(stderr, "sandreavers league: %s\n", error.what());
    return 1;
  }
}
