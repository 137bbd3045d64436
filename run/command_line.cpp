/*
 * Turns the program's arguments into one request with its settings, and builds the help text for
 * the same options. The scan matches arguments against a constant table and yields indexes into
 * it, which the parser applies in turn. A help or version request ends parsing first, then a
 * complaint; operands become patterns only when neither occurred.
 */
#include "run/command_line.h"

#include <iterator>

#include "platform/option_scan.h"
#include "run/display_text.h"

namespace qz {

namespace {

// Each value is the index of its entry in `options`, so both lists must keep the same order:
// keepDate is 3, and options[3] is "keep-date".
enum Option : std::size_t { help, version, quiet, keepDate };

// A constant array: nothing is allocated before main, where a failure could
// not be reported.
constexpr OptionName options[] = {
    {"help", 0},
    {"version", 0},
    {"quiet", 'q'},
    {"keep-date", 'k'},
};

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  const OptionScan scan = scanOptions(arguments, options, std::size(options));
  CommandLine commandLine;
  // The first help or version in scan.found decides: for quiet, version, help, quiet is set,
  // version returns, and help is not reached.
  for (const std::size_t option : scan.found) {
    switch (option) {
      case Option::help:
        commandLine.request = Request::help;
        return commandLine;
      case Option::version:
        commandLine.request = Request::version;
        return commandLine;
      case Option::quiet:
        commandLine.quiet = true;
        break;
      case Option::keepDate:
        commandLine.keepDate = true;
        break;
    }
  }
  // A non-empty `before` is the only sign of a complaint; patterns then stay unset.
  if (!scan.complaint.before.empty()) {
    commandLine.request = Request::invalidOption;
    // The user's bytes show as the names of the other messages do.
    commandLine.complaint =
        scan.complaint.before + shownText(scan.complaint.argument) + scan.complaint.after;
    return commandLine;
  }
  commandLine.patterns = scan.operands;
  return commandLine;
}

// The text opens with a blank line because it follows the syntax display that one of its sentences
// calls "above".
std::string optionsHelp(std::string_view command, std::string_view outputExtension,
                        bool asksForName) {
  // A string_view cannot be joined to a literal with +, hence the copy.
  const std::string name(command);
  return "\nUsage: " + name + " [OPTION]... [PATTERN]...\n" +
         "Convert every file that matches each PATTERN, in turn, into a file of the\n"
         "current directory with the extension " +
         std::string(outputExtension) + ".\n" +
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

}  // namespace qz
