#pragma once
// The program's command line: either the whole line as a drop-file path
// (the classic form) or options that name the drop file, the caller's link
// and the game's directory. "--check" in front of either form asks what
// the door would make of the rest.
#include <filesystem>
#include <optional>
#include <string>

// A TCP port the door connects to; the host is the loopback address unless
// given.
struct ConnectAddress {
  std::string host = "127.0.0.1";
  int port = 0;
};

struct CommandLine {
  // The whole command line when it does not start with '-': a drop-file
  // path recognised by the classic rules. Empty for local play.
  std::string barePath;
  std::optional<std::filesystem::path> dropFile;  // --dropfile
  std::optional<int> socketFd;                    // --socket
  std::optional<std::string> ttyDevice;           // --tty
  bool stdio = false;                             // --stdio
  std::optional<ConnectAddress> connect;          // --connect
  std::optional<bool> telnet;                     // --telnet / --no-telnet
  std::filesystem::path dataDir = ".";
  bool utf8 = false;
  bool exactOutput = false;  // --exact-output: the caller gets every byte as written
  bool sysopShell = false;   // --sysop-shell: Alt-J may open a shell
  bool check = false;        // --check: say what the door would do, and stop

  // True when an option says which link carries the caller.
  bool NamesLink() const { return socketFd || ttyDevice || stdio || connect; }
};

// What the command line asks for: a call, or to stop at once with a status
// and a text for the terminal (help, version, a mistake in the options).
struct CommandLineResult {
  std::optional<CommandLine> call;
  int status = 0;
  std::string text;  // for stdout when status is 0, else for stderr
};

CommandLineResult ParseCommandLine(int argc, const char* const* argv);

// "[HOST:]PORT"; nothing when the port is not a number in 1..65535.
std::optional<ConnectAddress> ParseConnectAddress(const std::string& text);
