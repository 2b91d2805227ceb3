/*
 * Turns argv into the options of one call, or into a status and a text that end the program.
 * ParseCommandLine picks the form: a line that begins with a dash goes whole to ParseOptions,
 * while another is cut at its first option word, the head joined into a path and the tail given to
 * the same ParseOptions. Both forms thus share one set of options, exclusions and messages. A stop
 * from ParseOptions is passed up untouched, so the path is filled in only when the options parsed.
 */
#include "app/command_line.h"

#include <charconv>
#include <vector>

#include "app/commands.h"
#include "base/cli_parse.h"
#include "door/drop_file.h"
#include "store/player_key.h"

namespace {

// The classic form: the words after the program's name are one path, up to
// the first option. Blanks at either end are no part of it (a BBS's door
// line often ends in one).
std::string JoinedArguments(int argc, const char* const* argv) {
  // A path with a blank in it, such as "/bbs/node 1", may arrive as two words and is put together
  // again with one blank; a longer run of blanks between words is not restored.
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  // A line of blanks alone must leave here, as substr throws on npos. For " /bbs/node1 " first is
  // 1 and the last is 10, so 10 characters are kept.
  size_t first = line.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

// Judged on the trimmed line, so a blank argument in front does not hide the dash. An empty line
// is no option line: it goes the classic way with an empty path.
bool StartsWithOption(int argc, const char* const* argv) {
  std::string line = JoinedArguments(argc, argv);
  return !line.empty() && line[0] == '-';
}

// A word that starts the options after a classic path: a long option or
// one of the short ones. A path's word such as "-1" stays the path's.
bool IsOptionWord(std::string_view word) {
  // The short options match only as whole words: "-D" with a file name glued to it stays in the
  // path.
  return word.starts_with("--") || word == "-D" || word == "-h";
}

std::string HelpText() {
  std::string text =
      "An arena fight door game for BBSes. With no arguments it plays locally. The door's\n"
      "command line is [--check] [DROPFILE] [OPTIONS]: words before the first option are\n"
      "the drop file's path, read the classic way.\n\nCommands (sandreavers COMMAND --help):";
  // The summaries line up after a column of 8: "serve" gets 3 blanks, "account" 1. The subtraction
  // is unsigned, so a name must not be longer than 8 characters.
  for (const Command& command : Commands())
    text += "\n  " + std::string(command.name) + std::string(8 - command.name.size(), ' ') +
            std::string(command.summary);
  return text;
}

// The options write straight into line and connect, so both must outlive the parse. The address
// stays text here; ParseOptions splits it afterwards.
void AddOptions(CLI::App& app, DoorOptions& line, std::string& connect) {
  app.add_option("-D,--dropfile", line.dropFile,
                 "Drop file of the call (" + std::string(kDropFileNames) +
                     "), in any case, with any directory; without one, BBSDEV.DRP where "
                     "$BBSDEV_DRP says");
  auto* socket = app.add_option("--socket", line.socketFd,
                                "The caller is on this inherited TCP socket (telnet)")
                     ->check(CLI::NonNegativeNumber);
  auto* tty =
      app.add_option("--tty", line.ttyDevice, "The caller is on this serial device (a modem)");
  auto* stdio = app.add_flag("--stdio", line.stdio, "The caller is on standard input and output");
  auto* connectOption = app.add_option(
      "--connect", connect,
      "Connect to [HOST:]PORT (the loopback address by default); the caller's bytes flow there");
  // A call has one link, so each of the four excludes the other three. The test is needed because
  // CLI11 refuses an option that excludes itself.
  for (auto* option : {socket, tty, stdio, connectOption})
    for (auto* other : {socket, tty, stdio, connectOption})
      if (option != other) option->excludes(other);
  // With callbacks, line.telnet is written only when one of the pair is given and otherwise keeps
  // its default, which a plain flag could not tell from a "no".
  auto* telnet = app.add_flag_callback(
      "--telnet", [&line] { line.telnet = true; },
      "Speak telnet on the caller's link and offer the door's options first (by default the "
      "door only answers telnet that the peer starts on an inherited socket the BBS does not "
      "relay)");
  auto* noTelnet = app.add_flag_callback(
      "--no-telnet", [&line] { line.telnet = false; },
      "Plain bytes on the caller's link, with no telnet at all");
  telnet->excludes(noTelnet);
  auto* relayed = app.add_flag_callback(
      "--relayed", [&line] { line.relayed = true; },
      "The BBS relays the call to the door's link and has decoded telnet itself "
      "(Synchronet's and ENiGMA's socket doors): plain bytes, and a hang-up ends the door and "
      "leaves the call to the BBS. A socket from this machine's loopback address and --connect "
      "are taken as relayed without it");
  auto* notRelayed = app.add_flag_callback(
      "--no-relay", [&line] { line.relayed = false; },
      "The link is the caller's own connection even when it comes from this machine (a proxy in "
      "front of the BBS): telnet answered on a socket, and a hang-up hangs up");
  relayed->excludes(notRelayed);
  app.add_option("--data-dir", line.dataDir, "Directory of the game's files")
      ->check(CLI::ExistingDirectory);
  auto* utf8 =
      app.add_flag("--utf8", line.utf8,
                   "Send the caller UTF-8 instead of CP437, and clear the screen with ANSI");
  app.add_flag("--detect-encoding", line.detectEncoding,
               "Ask the caller's terminal at the start of the call whether it speaks UTF-8 (the "
               "cursor report after one character); CP437 when it does not answer")
      ->excludes(utf8);
  app.add_flag("--exact-output", line.exactOutput,
               "Send the caller every byte of the screens as the game writes them, instead of "
               "only what changes the caller's screen");
  app.add_flag("--sysop-shell", line.sysopShell,
               "Let the sysop's Alt-J open a shell ($SHELL) on this machine; off unless given, "
               "and only ever from the door's own terminal");
  app.add_flag("--check", line.check,
               "Read the drop file and the game's directory, say what the door would do, and "
               "stop without touching the caller's link (put it in front of the door's usual "
               "command line); the report also goes to the log, and on the caller's line "
               "(stdio) it waits for a key, or 30 seconds, before the BBS takes the screen back");
  auto* log = app.add_option("--log", line.logFile,
                             "Log every call and every error to this file instead of "
                             "sandreavers.log in the game's directory (the system log has "
                             "them too)");
  app.add_flag("--no-log", line.noLog,
               "Log to the system log only: no log file (a fatal error that the caller's line "
               "would carry still goes to sandreavers.log)")
      ->excludes(log);
  app.add_option("--bbs-tag", line.home,
                 "The caller is a player of this home (a linked BBS's tag, as the server gives "
                 "it), kept apart from the players of every other")
      ->check([](const std::string& tag) {
        // CLI11 takes an empty string as a pass and any other as the error to report.
        return ValidTag(tag)
                   ? std::string()
                   : "a tag is 1 to " + std::to_string(kLongestTag) + " letters, digits, - or _";
      })
      ->type_name("TAG");
  app.set_version_flag("--version", std::string("sandreavers ") + SANDREAVERS_VERSION);
}

CommandLineResult ParseOptions(int argc, const char* const* argv) {
  CLI::App app(HelpText(), "sandreavers");
  DoorOptions line;
  std::string connect;
  AddOptions(app, line, connect);
  if (std::optional<ParseStop> stop = ParseArguments(app, argc, argv))
    return {.call = std::nullopt, .status = stop->status, .text = stop->text};
  if (!connect.empty()) {
    line.connect = ParseConnectAddress(connect);
    if (!line.connect)
      return {.call = std::nullopt,
              .status = 2,
              .text = "--connect: " + connect + " is not [HOST:]PORT with a port 1-65535\n"};
  }
  return {.call = line, .status = 0, .text = ""};
}

}  // namespace

// The last colon divides, so a host may hold colons itself: "::1:2323" gives host "::1" and port
// 2323. With no colon the whole text is the port; with nothing before the colon the host keeps its
// default.
std::optional<ConnectAddress> ParseConnectAddress(const std::string& text) {
  ConnectAddress address;
  size_t colon = text.rfind(':');
  std::string_view port = text;
  if (colon != std::string::npos) {
    if (colon > 0) address.host = text.substr(0, colon);
    port = std::string_view(text).substr(colon + 1);
  }
  // from_chars stops at the first character that does not fit, so end must be the end of the text:
  // that refuses "23x", while the range refuses "0" and "70000".
  auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), address.port);
  if (error != std::errc() || end != port.data() + port.size() || port.empty() ||
      address.port < 1 || address.port > 65535)
    return std::nullopt;
  return address;
}

CommandLineResult ParseCommandLine(int argc, const char* const* argv) {
  // "--check" in front of a classic line keeps the rest of it classic, so
  // the sysop can put it before whatever the BBS runs.
  bool check =
      argc > 1 && std::string_view(argv[1]) == "--check" && !StartsWithOption(argc - 1, argv + 1);
  // argv[0] is now "--check" itself, in the slot that is skipped as the program's name.
  if (check) {
    --argc;
    ++argv;
  }
  if (StartsWithOption(argc, argv)) return ParseOptions(argc, argv);
  // For "/bbs/node 1/ --stdio" the count stops at 3: words 1 and 2 become the path "/bbs/node 1/"
  // and only --stdio is parsed as an option.
  int pathWords = 1;
  while (pathWords < argc && !IsOptionWord(argv[pathWords])) ++pathWords;
  // The options after the path, read as if they stood alone.
  std::vector<const char*> options{argv[0]};
  options.insert(options.end(), argv + pathWords, argv + argc);
  CommandLineResult result = ParseOptions(static_cast<int>(options.size()), options.data());
  if (!result.call) return result;
  DoorOptions& line = *result.call;
  line.barePath = JoinedArguments(pathWords, argv);
  // The flag may have been cut off in front or parsed after the path; either one counts.
  line.check = line.check || check;
  if (line.dropFile && !line.barePath.empty())
    return {.call = std::nullopt,
            .status = 2,
            .text = "Both " + line.barePath + " and --dropfile name the drop file: give one\n"};
  return result;
}
