#pragma once
// The program's commands besides the door itself ("sandreavers serve ...").
// This table is the one list: main runs them from it and --help names them.
#include <span>
#include <string_view>

struct Command {
  std::string_view name;
  std::string_view summary;  // one line for --help
  // Runs the command; argv[0] is the command's name, `program` the door's.
  int (*run)(const char* program, int argc, const char* const* argv);
};

std::span<const Command> Commands();
// The command `name` names, or nothing.
const Command* FindCommand(std::string_view name);
