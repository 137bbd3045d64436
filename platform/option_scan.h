// The options of a command line read as the GNU tools read them, by the C
// library's getopt_long: options may stand anywhere among the other
// arguments (unless POSIXLY_CORRECT is set, when the first other argument
// ends them), long options may be shortened while they stay unambiguous,
// short ones may be joined ("-qk"), and "--" ends the options. "-" alone is
// no option. None of the options takes a value.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qz {

struct OptionName {
  const char* longName;  // without its two dashes
  char shortName;        // 0 when it has none
};

// A complaint about an argument, worded as getopt_long words it, without
// the program's name, in three pieces: the words before the bytes of the
// argument that it quotes, those bytes as given, and the words after them.
// The bytes are the user's, so the one who shows the complaint decides how
// they show: "invalid option -- '" "h" "'".
struct OptionComplaint {
  std::string before;  // empty when there is no complaint
  std::string argument;
  std::string after;
};

struct OptionScan {
  // The options found, as indexes into the table, in the order given,
  // up to the first argument that is no option of the table.
  std::vector<std::size_t> found;
  // The arguments that are no options, in the order given.
  std::vector<std::string> operands;
  // None, or the complaint about the first argument that starts with "-"
  // and names no option. Scanning stops there.
  OptionComplaint complaint;
};

// `table` is a constant array of `count` options, so that no table is built
// before main, where a failed allocation could not be reported.
OptionScan scanOptions(const std::vector<std::string>& arguments, const OptionName* table,
                       std::size_t count);

}  // namespace qz
