#include "platform/option_scan.h"

#include <getopt.h>

namespace qz {

namespace {

// What getopt_long returns for an option: its short name, or for a long
// option without one a value past every character.
constexpr int longOnlyBase = 256;

int codeOf(const std::vector<OptionName>& options, std::size_t index) {
  const char shortName = options[index].shortName;
  return shortName != 0 ? static_cast<unsigned char>(shortName)
                        : longOnlyBase + static_cast<int>(index);
}

// The index of the option that getopt_long answered with `code`, or the
// table's size when it is none of them.
std::size_t indexOf(const std::vector<OptionName>& options, int code) {
  for (std::size_t index = 0; index < options.size(); ++index) {
    if (codeOf(options, index) == code) return index;
  }
  return options.size();
}

// getopt_long's own messages are off (opterr = 0), so that the caller
// writes them where its messages go; these are their words. `argument` is
// the argument that failed, `code` what getopt_long left in optopt.
OptionComplaint complaintAbout(const std::vector<OptionName>& options, const std::string& argument,
                               int code) {
  const std::size_t index = indexOf(options, code);
  if (index < options.size()) {
    return {std::string("option '--") + options[index].longName + "' doesn't allow an argument", "",
            ""};
  }
  if (code != 0) return {"invalid option -- '", std::string(1, static_cast<char>(code)), "'"};
  // A long option that is no option, or the start of more than one.
  const std::string name = argument.substr(2, argument.find('=') - 2);
  std::string possibilities;
  int matches = 0;
  for (const OptionName& option : options) {
    if (std::string(option.longName).compare(0, name.size(), name) == 0) {
      possibilities += std::string(" '--") + option.longName + "'";
      ++matches;
    }
  }
  if (matches > 1) return {"option '", argument, "' is ambiguous; possibilities:" + possibilities};
  return {"unrecognized option '", argument, "'"};
}

}  // namespace

OptionScan scanOptions(const std::vector<std::string>& arguments, const OptionName* table,
                       std::size_t count) {
  const std::vector<OptionName> options(table, table + count);
  std::string shortNames;
  std::vector<option> longOptions;
  for (std::size_t index = 0; index < options.size(); ++index) {
    if (options[index].shortName != 0) shortNames += options[index].shortName;
    longOptions.push_back({options[index].longName, no_argument, nullptr, codeOf(options, index)});
  }
  longOptions.push_back({nullptr, 0, nullptr, 0});

  // getopt_long reorders the words it is given, so it gets copies; the
  // first stands for the program's name, which it does not use here.
  std::vector<std::string> words{""};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  OptionScan scan;
  optind = 0;  // starts afresh, and reads POSIXLY_CORRECT again
  opterr = 0;
  for (;;) {
    const int code =
        getopt_long(argc, argv.data(), shortNames.c_str(), longOptions.data(), nullptr);
    if (code == -1) break;
    if (code == '?') {
      scan.complaint = complaintAbout(options, argv[static_cast<std::size_t>(optind - 1)], optopt);
      return scan;
    }
    scan.found.push_back(indexOf(options, code));
  }
  scan.operands.assign(argv.begin() + optind, argv.end() - 1);
  return scan;
}

}  // namespace qz
