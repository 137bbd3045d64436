// The options of the three programs, read as the GNU tools read them: they
// may stand anywhere among the patterns (before the first pattern only when
// POSIXLY_CORRECT is set), long ones may be shortened while unambiguous,
// and "--" ends them. An argument that starts with "-" and names no option
// is an error; "-" alone is the filter's pattern, and a file whose name
// starts with "-" is reached after "--" or as "./-name".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qz {

enum class Request { convert, help, version, invalidOption };

struct CommandLine {
  Request request = Request::convert;
  bool quiet = false;                 // -q, --quiet
  bool keepDate = false;              // -k, --keep-date
  std::vector<std::string> patterns;  // in order, empty ones too
  // For invalidOption: what is wrong, as getopt_long says it
  // ("invalid option -- 'h'"), without the program's name; the argument
  // in it shows as names do (run/display_text.h).
  std::string complaint;
};

// The pattern that stands for standard input and output.
constexpr std::string_view filterName = "-";

// --help and --version answer at once, as does an argument that names no
// option: whichever of them comes first.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The part of --help that follows the program's own usage lines, in the
// usual form: the synopsis of `command`, what it does and the options.
// `asksForName` tells what happens without a pattern.
std::string optionsHelp(std::string_view command, std::string_view outputExtension,
                        bool asksForName);

}  // namespace qz
