#include "run/command_line.h"

namespace {

// "-q", "-k", or both letters after one dash ("-qk").
bool takeShortOptions(std::string_view argument, CommandLine& commandLine) {
  if (argument.size() < 2 || argument[0] != '-' || argument[1] == '-') return false;
  if (argument.find_first_not_of("qk", 1) != std::string_view::npos) return false;
  for (const char letter : argument.substr(1)) {
    (letter == 'q' ? commandLine.quiet : commandLine.keepDate) = true;
  }
  return true;
}

bool takeOption(std::string_view argument, CommandLine& commandLine) {
  if (argument == "--help") {
    commandLine.request = Request::help;
  } else if (argument == "--version") {
    commandLine.request = Request::version;
  } else if (argument == "--quiet") {
    commandLine.quiet = true;
  } else if (argument == "--keep-date") {
    commandLine.keepDate = true;
  } else {
    return takeShortOptions(argument, commandLine);
  }
  return true;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine commandLine;
  auto next = arguments.begin();
  for (; next != arguments.end(); ++next) {
    if (*next == "--") {
      ++next;
      break;
    }
    if (!takeOption(*next, commandLine)) break;
    if (commandLine.request != Request::convert) return commandLine;
  }
  // An empty argument is no pattern, as a DOS command tail has no empty words.
  for (; next != arguments.end(); ++next) {
    if (!next->empty()) commandLine.patterns.push_back(*next);
  }
  return commandLine;
}

std::string optionsHelp(std::string_view command, std::string_view outputExtension,
                        bool asksForName) {
  const std::string name(command);
  return "\nUsage: " + name + " [OPTION]... [PATTERN]...\n" +
         "Convert every file that matches each PATTERN, in turn, into a file of the\n"
         "current directory with the extension " + std::string(outputExtension) + ".\n" +
         "A PATTERN may hold the wild cards ? and *; with PATTERN -, read standard\n"
         "input and write the conversion to standard output.\n" +
         (asksForName ? "Without a PATTERN, ask for a file name on the terminal.\n"
                      : "Without a PATTERN, show the syntax above.\n") +
         "\n"
         "  -k, --keep-date  give each output the modification time of its input\n"
         "  -q, --quiet      show no banner, progress lines or end line\n"
         "      --help       display this help and exit\n"
         "      --version    output version information and exit\n"
         "  --               take every later argument as a PATTERN\n";
}
