#include "run/command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace qz {

namespace {

// Sets or unsets POSIXLY_CORRECT for a scope, and puts back what was there.
class PosixlyCorrect {
 public:
  explicit PosixlyCorrect(bool set) {
    if (const char* value = std::getenv(name)) before_ = value;
    if (set) {
      setenv(name, "1", 1);
    } else {
      unsetenv(name);
    }
  }
  ~PosixlyCorrect() {
    if (before_) {
      setenv(name, before_->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  PosixlyCorrect(const PosixlyCorrect&) = delete;
  PosixlyCorrect& operator=(const PosixlyCorrect&) = delete;

 private:
  static constexpr const char* name = "POSIXLY_CORRECT";
  std::optional<std::string> before_;
};

// The table runs in one process, in order, so each case also shows that the
// parser starts afresh after the one before, even one that stopped in the
// middle of a word of joined options.
TEST(CommandLine, OptionsAsGnuToolsReadThem) {
  using Patterns = std::vector<std::string>;
  struct Case {
    std::vector<std::string> arguments;
    bool posixlyCorrect;
    Request request;
    bool quiet;
    bool keepDate;
    Patterns patterns;
    std::string complaint;
  };
  const Request convert = Request::convert;
  const Request help = Request::help;
  const Request version = Request::version;
  const Request invalid = Request::invalidOption;
  const Case cases[] = {
      {{}, false, convert, false, false, {}, ""},
      {{"A.DOC", "B.DOC"}, false, convert, false, false, {"A.DOC", "B.DOC"}, ""},
      {{"-q", "A.DOC"}, false, convert, true, false, {"A.DOC"}, ""},
      {{"--quiet", "--keep-date", "A.DOC"}, false, convert, true, true, {"A.DOC"}, ""},
      {{"-qk", "A"}, false, convert, true, true, {"A"}, ""},
      {{"-kq", "-q", "A"}, false, convert, true, true, {"A"}, ""},
      // Options anywhere among the patterns, which keep their order.
      {{"*.DOC", "-q"}, false, convert, true, false, {"*.DOC"}, ""},
      {{"B", "-k", "A", "--quiet", "C"}, false, convert, true, true, {"B", "A", "C"}, ""},
      // Long options shortened while they name one option.
      {{"--qui", "A"}, false, convert, true, false, {"A"}, ""},
      {{"--k", "--q"}, false, convert, true, true, {}, ""},
      {{"--hel"}, false, help, false, false, {}, ""},
      {{"--v"}, false, version, false, false, {}, ""},
      // Arguments that start with "-" and name no option.
      {{"-h"}, false, invalid, false, false, {}, "invalid option -- 'h'"},
      {{"-V", "A.DOC"}, false, invalid, false, false, {}, "invalid option -- 'V'"},
      {{"-x", "A.DOC"}, false, invalid, false, false, {}, "invalid option -- 'x'"},
      {{"-xq", "A"}, false, invalid, false, false, {}, "invalid option -- 'x'"},
      {{"-qx", "A"}, false, invalid, true, false, {}, "invalid option -- 'x'"},
      {{"-Q"}, false, invalid, false, false, {}, "invalid option -- 'Q'"},
      {{"-report.DOC"}, false, invalid, false, false, {}, "invalid option -- 'r'"},
      {{"A.DOC", "-?"}, false, invalid, false, false, {}, "invalid option -- '?'"},
      {{"--hlep"}, false, invalid, false, false, {}, "unrecognized option '--hlep'"},
      // The argument's bytes show as names do: controls as "?".
      {{"-q\x1b", "A"}, false, invalid, true, false, {}, "invalid option -- '?'"},
      {{"--\x1b[2J"}, false, invalid, false, false, {}, "unrecognized option '--?[2J'"},
      {{"--=\x07"},
       false,
       invalid,
       false,
       false,
       {},
       "option '--=?' is ambiguous; possibilities: '--help' '--version' '--quiet' '--keep-date'"},
      {{"--keep-date=\x1b"},
       false,
       invalid,
       false,
       false,
       {},
       "option '--keep-date' doesn't allow an argument"},
      {{"--quiet-ly"}, false, invalid, false, false, {}, "unrecognized option '--quiet-ly'"},
      {{"--x=1"}, false, invalid, false, false, {}, "unrecognized option '--x=1'"},
      {{"--help=foo"},
       false,
       invalid,
       false,
       false,
       {},
       "option '--help' doesn't allow an argument"},
      {{"--he=foo"}, false, invalid, false, false, {}, "option '--help' doesn't allow an argument"},
      {{"--quiet=yes"},
       false,
       invalid,
       false,
       false,
       {},
       "option '--quiet' doesn't allow an argument"},
      {{"--=x"},
       false,
       invalid,
       false,
       false,
       {},
       "option '--=x' is ambiguous; possibilities: '--help' '--version' '--quiet' '--keep-date'"},
      // --help, --version and a bad option: the first of them answers.
      {{"--help", "A.DOC"}, false, help, false, false, {}, ""},
      {{"A.DOC", "--help"}, false, help, false, false, {}, ""},
      {{"-q", "--version", "--help"}, false, version, true, false, {}, ""},
      {{"--help", "-x"}, false, help, false, false, {}, ""},
      {{"-x", "--help"}, false, invalid, false, false, {}, "invalid option -- 'x'"},
      // "--" ends the options; a second "--" is a pattern.
      {{"--", "-q", "--help"}, false, convert, false, false, {"-q", "--help"}, ""},
      {{"-k", "--", "--", "A"}, false, convert, false, true, {"--", "A"}, ""},
      {{"A", "-k", "--", "-q", "B"}, false, convert, false, true, {"A", "-q", "B"}, ""},
      {{"--", "-x"}, false, convert, false, false, {"-x"}, ""},
      // "-" is the filter's pattern, never an option.
      {{"-", "-q"}, false, convert, true, false, {"-"}, ""},
      {{"-q", "-", "--", "-k", "-"}, false, convert, true, false, {"-", "-k", "-"}, ""},
      {{"-", "--", "-"}, false, convert, false, false, {"-", "-"}, ""},
      // An empty argument is a pattern (one that matches nothing).
      {{"", "A.DOC", ""}, false, convert, false, false, {"", "A.DOC", ""}, ""},
      {{"-q", ""}, false, convert, true, false, {""}, ""},
      // POSIXLY_CORRECT: the first pattern ends the options.
      {{"A.DOC", "-q"}, true, convert, false, false, {"A.DOC", "-q"}, ""},
      {{"-q", "A", "-k"}, true, convert, true, false, {"A", "-k"}, ""},
      {{"A.DOC", "--help"}, true, convert, false, false, {"A.DOC", "--help"}, ""},
      {{"-", "-q"}, true, convert, false, false, {"-", "-q"}, ""},
      {{"-k", "--", "-q"}, true, convert, false, true, {"-q"}, ""},
      {{"--qu", "A"}, true, convert, true, false, {"A"}, ""},
      {{"-x", "A"}, true, invalid, false, false, {}, "invalid option -- 'x'"},
  };
  for (const Case& c : cases) {
    const PosixlyCorrect environment(c.posixlyCorrect);
    const CommandLine parsed = parseCommandLine(c.arguments);
    std::string shown = c.posixlyCorrect ? "POSIXLY_CORRECT" : "";
    for (const std::string& argument : c.arguments) shown += " [" + argument + "]";
    EXPECT_EQ(parsed.request, c.request) << shown;
    EXPECT_EQ(parsed.quiet, c.quiet) << shown;
    EXPECT_EQ(parsed.keepDate, c.keepDate) << shown;
    EXPECT_EQ(parsed.patterns, c.patterns) << shown;
    EXPECT_EQ(parsed.complaint, c.complaint) << shown;
  }
}

}  // namespace

}  // namespace qz
