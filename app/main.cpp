// SANDREAVERS: an arena door game. A BBS starts it with a drop file (and
// perhaps options naming the caller's link); with no arguments it plays
// locally in the terminal.
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "app/call_check.h"
#include "app/command_line.h"
#include "app/league_command.h"
#include "app/startup.h"
#include "base/std_random.h"
#include "base/system_clock.h"
#include "door/call_setup.h"
#include "door/door.h"
#include "door/door_end.h"
#include "door/node_claim.h"
#include "door/nodes_directory.h"
#include "door/screen_console.h"
#include "door/signals.h"
#include "door/sysop_notice.h"
#include "door/system_shell.h"
#include "door/terminal_console.h"
#include "game/game.h"
#include "server/server.h"
#include "watch/watch.h"
#include "watch/watched_console.h"

namespace {

bool HaveTerminal() {
  return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

// The sysop's screen and keyboard: the door's own terminal, unless the
// caller is on it (or there is none).
std::unique_ptr<Console> SysopConsole(const LinkChoice& link, Clock& clock) {
  if (link.kind != LinkKind::kStdio && HaveTerminal())
    return std::make_unique<TerminalConsole>(STDIN_FILENO, STDOUT_FILENO, clock);
  return std::make_unique<ScreenConsole>();
}

// The local screen offered to the sysop's watchers on the node's socket;
// nothing when the node can have no socket (it plays on unwatched).
std::unique_ptr<WatchedConsole> OfferToWatchers(Console& console, const std::filesystem::path& dir,
                                                int node) {
  std::string why;
  auto socket = NodeSocket::Open(dir, node, why);
  if (!socket) return nullptr;
  return std::make_unique<WatchedConsole>(console, std::move(socket));
}

// A door started on a number that a live call holds ends before the game:
// two calls on one number would share its socket and drop files. The
// caller hears it in a line, the sysop sees it, and it goes to the log.
[[noreturn]] void RefuseHeldNode(Door& door, int node, const std::string& why) {
  const std::string refusal = "Node " + std::to_string(node) + " is in use by another call";
  door.DoorPrintLine(refusal + "; please call again later.");
  door.FlushOutput();
  door.DoorFatal(refusal, why);
}

NodeStatus DescribeCall(Game& game, int node) {
  Door& door = game.door;
  const std::string& shown = door.Messages()[message::kUserName];
  return {node, shown.empty() ? game.session.userName : shown, door.MinutesShown(),
          door.Activity()};
}

// A message for the sysop after the call; with the caller on stdio, a
// stderr that is a copy of it is the caller's too, so it only goes to a log.
void TellSysop(const std::string& message, const LinkChoice& link) {
  if (message.empty() || (link.kind == LinkKind::kStdio && StderrIsStdio())) return;
  std::fprintf(stderr, "%s\n", message.c_str());
}

int RunCall(const DoorOptions& line, const CallSetup& setup) {
  InstallSignalHandlers();
  TerminalConsole::RestoreTerminalOnCrash();
  SystemClock clock;
  StdRandom random;
  int status = 0;
  std::string message;
  {
    const auto dataDir = std::filesystem::absolute(line.dataDir).lexically_normal();
    const int node = NodeNumber(setup.session);
    // A number whose lock file cannot be had plays on unclaimed and
    // unwatched, as a game directory where nodes/ cannot be made does.
    NodeClaim claim = ClaimNodeForCall(dataDir, node);
    const bool held = claim.state == NodeClaim::State::kHeld && setup.link.kind != LinkKind::kLocal;
    std::unique_ptr<Console> console = SysopConsole(setup.link, clock);
    std::unique_ptr<WatchedConsole> watched =
        claim ? OfferToWatchers(*console, dataDir, node) : nullptr;
    SystemShell shell;
    Door door(
        watched ? *watched : *console, clock, [&setup](int) { return OpenLink(setup.link); },
        &shell);
    door.EnableShell(line.sysopShell);
    door.ExactOutput(line.exactOutput);
    door.DetectEncoding(line.detectEncoding);
    door.WatchHangup(HangupSignalled);
    Game game(door, random);
    game.session = setup.session;
    game.dataDir = dataDir;
    if (watched) watched->DescribeWith([&game, node] { return DescribeCall(game, node); });
    try {
      StartDoor(game);
      if (held) RefuseHeldNode(door, node, claim.why);
      PlayCall(game);
    } catch (const DoorEnd& end) {
      status = end.status;
      message = end.message;
    }
  }
  TellSysop(message, setup.link);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "serve")
    return ServeMain(argv[0], argc - 1, argv + 1);
  if (argc > 1 && std::string_view(argv[1]) == "watch") return RunWatch(argc - 1, argv + 1);
  if (argc > 1 && std::string_view(argv[1]) == "league") return RunLeague(argc - 1, argv + 1);
  CommandLineResult parsed = ParseCommandLine(argc, argv);
  if (!parsed.call) {
    std::fputs(parsed.text.c_str(), parsed.status == 0 ? stdout : stderr);
    return parsed.status;
  }
  if (parsed.call->check) {
    CheckReport report = CheckCall(*parsed.call);
    std::fputs(report.text.c_str(), stdout);
    return report.problems == 0 ? 0 : 1;
  }
  CallSetup setup = PrepareCall(*parsed.call);
  if (!setup.error.empty()) {
    const DoorOptions& line = *parsed.call;
    TellSysopBeforeStart(setup.error, !line.NamesLink() || line.stdio, HaveTerminal());
    return 1;
  }
  if (setup.link.kind == LinkKind::kLocal && !HaveTerminal()) {
    std::fprintf(stderr, "%s: local play needs a terminal\n", argv[0]);
    return 2;
  }
  return RunCall(*parsed.call, setup);
}
