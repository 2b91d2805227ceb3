#pragma once
// Reading a command line with CLI11, the help, version and mistakes it
// answers kept as text for the caller to print.
#include <CLI/CLI.hpp>
#include <optional>
#include <sstream>
#include <string>

// When the command line ends the program at once (--help, --version, a
// mistake), its exit status and what to print: on stdout for status 0,
// else on stderr. Nothing when the options were read.
struct ParseStop {
  int status = 0;
  std::string text;
};

inline std::optional<ParseStop> ParseArguments(CLI::App& app, int argc, const char* const* argv) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    std::ostringstream out, err;
    int status = app.exit(error, out, err);
    return ParseStop{status, status == 0 ? out.str() : err.str()};
  }
  return std::nullopt;
}
