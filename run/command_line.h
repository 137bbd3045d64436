// The options of the three programs. They are taken from the front of the
// command line; from the first argument that names none of them (or after
// "--") every argument is a pattern, so a file named "-report.DOC" is still
// reached.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class Request { convert, help, version };

struct CommandLine {
  Request request = Request::convert;
  bool quiet = false;                 // -q, --quiet
  bool keepDate = false;              // -k, --keep-date
  std::vector<std::string> patterns;  // in order; empty arguments left out
};

// The pattern that stands for standard input and output.
constexpr std::string_view filterName = "-";

CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The part of --help that follows the program's own usage lines, in the
// usual form: the synopsis of `command`, what it does and the options.
// `asksForName` tells what happens without a pattern.
std::string optionsHelp(std::string_view command, std::string_view outputExtension,
                        bool asksForName);
