#pragma once
// What the program's command line asks of the door: the drop file, the
// caller's link, the game's directory and the door's options.
#include <filesystem>
#include <optional>
#include <string>

#include "link/connect_link.h"

struct DoorOptions {
  // The whole command line when it does not start with '-': a drop-file
  // path recognised by the classic rules. Empty for local play.
  std::string barePath;
  std::optional<std::filesystem::path> dropFile;  // --dropfile
  std::optional<int> socketFd;                    // --socket
  std::optional<std::string> ttyDevice;           // --tty
  bool stdio = false;                             // --stdio
  std::optional<ConnectAddress> connect;          // --connect
  std::optional<bool> telnet;                     // --telnet / --no-telnet
  std::optional<bool> relayed;                    // --relayed / --no-relay
  std::filesystem::path dataDir = ".";
  bool utf8 = false;
  bool detectEncoding = false;  // --detect-encoding: ask the caller's terminal for UTF-8
  bool exactOutput = false;     // --exact-output: the caller gets every byte as written
  bool sysopShell = false;      // --sysop-shell: Alt-J may open a shell
  bool check = false;           // --check: say what the door would do, and stop
  // $BBSDEV_DRP: where the BBS wrote BBSDEV.DRP, read when the command line
  // names no drop file.
  std::optional<std::filesystem::path> bbsdevFromEnvironment;
  std::optional<std::filesystem::path> logFile;  // --log: the log file, not the game's own
  bool noLog = false;                            // --no-log: the system log only
  std::string home;  // --bbs-tag: the linked BBS (or "direct") the caller belongs to

  // True when an option says which link carries the caller.
  bool NamesLink() const { return socketFd || ttyDevice || stdio || connect; }
};
