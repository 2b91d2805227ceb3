// SANDREAVERS: an arena door game. A BBS starts it with a drop file (and
// perhaps options naming the caller's link); with no arguments it plays
// locally in the terminal.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/call_check.h"
#include "app/call_log.h"
#include "app/check_report.h"
#include "app/command_line.h"
#include "app/commands.h"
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

// True when stderr is the caller's line: a call on stdio from a BBS that
// gives the door's stderr the caller's terminal too.
bool StderrIsCallers(const LinkChoice& link) {
  return link.kind == LinkKind::kStdio && StderrIsStdio();
}

// A message for the sysop after the call; a stderr that is the caller's
// line gets nothing, and the log has it. A stderr nobody reads (a terminal
// the BBS never reads) does not hold the door's end for long.
void TellSysop(const std::string& message, const LinkChoice& link) {
  constexpr std::chrono::seconds kNoticeLimit{1};
  if (message.empty() || StderrIsCallers(link)) return;
  WriteWithin(STDERR_FILENO, message + "\n", kNoticeLimit);
}

int RunCall(const DoorOptions& line, const CallSetup& setup) {
  InstallSignalHandlers();
  TerminalConsole::RestoreTerminalOnCrash();
  SystemClock clock;
  StdRandom random;
  int status = 0;
  std::string message;
  const auto dataDir = std::filesystem::absolute(line.dataDir).lexically_normal();
  const int node = NodeNumber(setup.session);
  SysopLog log = CallLog(line, dataDir, node, StderrIsCallers(setup.link));
  log.Note(CallStartText(setup.session.userName, setup.link));
  {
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
    game.home = line.home;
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
  const std::string ended = CallEndText(setup.session.userName, status, message);
  if (status == 0)
    log.Note(ended);
  else
    LogFatalError(log, ended, StderrIsCallers(setup.link), dataDir);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (const Command* command = argc > 1 ? FindCommand(argv[1]) : nullptr)
    return command->run(argv[0], argc - 1, argv + 1);
  CommandLineResult parsed = ParseCommandLine(argc, argv);
  if (!parsed.call) {
    std::fputs(parsed.text.c_str(), parsed.status == 0 ? stdout : stderr);
    return parsed.status;
  }
  if (const char* bbsdev = std::getenv("BBSDEV_DRP"); bbsdev && *bbsdev)
    parsed.call->bbsdevFromEnvironment = bbsdev;
  if (parsed.call->check) {
    const DoorOptions& line = *parsed.call;
    CheckReport report = CheckCall(line);
    const bool stderrIsCallers = report.onCallersLine && StderrIsStdio();
    SysopLog log = CallLog(line, line.dataDir, report.node, stderrIsCallers);
    return ShowCheckReport(report, log);
  }
  CallSetup setup = PrepareCall(*parsed.call);
  if (!setup.error.empty()) {
    const DoorOptions& line = *parsed.call;
    const bool callerMayBeOnStdio = !line.NamesLink() || line.stdio;
    const bool stderrIsCallers = callerMayBeOnStdio && StderrIsStdio();
    SysopLog log = CallLog(line, line.dataDir, NodeNumber(setup.session), stderrIsCallers);
    LogFatalError(log, setup.error, stderrIsCallers, line.dataDir);
    TellSysopBeforeStart(setup.error, callerMayBeOnStdio, HaveTerminal());
    return 1;
  }
  if (setup.link.kind == LinkKind::kLocal && !HaveTerminal()) {
    // A drop file of no family reads as local play: its name is the fault.
    if (setup.drop && setup.drop->family == DropFamily::kNone) {
      std::fprintf(stderr, "%s: %s: its name matches no drop-file family (%s)\n", argv[0],
                   NameOfDropFile(*parsed.call)->path.c_str(), std::string(kDropFileNames).c_str());
      return 1;
    }
    std::fprintf(stderr, "%s: local play needs a terminal\n", argv[0]);
    return 2;
  }
  return RunCall(*parsed.call, setup);
}
