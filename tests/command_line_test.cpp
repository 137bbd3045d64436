/*
 * Checks parseCommandLine against a table of argument lists, comparing the request, both flags and
 * the patterns for each row. The rows pin down where options stop and patterns begin, since from
 * that point on even an argument spelled like an option must come back as a pattern.
 */
#include "run/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CommandLine, OptionsThenPatterns) {
  using Patterns = std::vector<std::string>;
  struct Case {
    std::vector<std::string> arguments;
    Request request;
    bool quiet;
    bool keepDate;
    Patterns patterns;
  };
  const Request convert = Request::convert;
  // Letters joined behind one dash count all or none: "-qk" sets both flags, but "-qx" sets
  // neither and becomes a pattern whole. Of two requests the first wins, so "--version" before
  // "--help" gives version, while a flag read earlier stays set.
  const Case cases[] = {
      {{}, convert, false, false, {}},
      {{"A.DOC", "B.DOC"}, convert, false, false, {"A.DOC", "B.DOC"}},
      {{"-q", "A.DOC"}, convert, true, false, {"A.DOC"}},
      {{"--quiet", "--keep-date", "A.DOC"}, convert, true, true, {"A.DOC"}},
      {{"-k", "-q"}, convert, true, true, {}},
      {{"-qk", "A"}, convert, true, true, {"A"}},
      {{"-kq", "A"}, convert, true, true, {"A"}},
      // The first argument that names no option starts the patterns.
      {{"-report.DOC", "-q"}, convert, false, false, {"-report.DOC", "-q"}},
      {{"A.DOC", "-q"}, convert, false, false, {"A.DOC", "-q"}},
      {{"-qx", "A"}, convert, false, false, {"-qx", "A"}},
      {{"-Q"}, convert, false, false, {"-Q"}},
      {{"--quiet=yes"}, convert, false, false, {"--quiet=yes"}},
      {{"-", "-q"}, convert, false, false, {"-", "-q"}},
      {{"-q", "-"}, convert, true, false, {"-"}},
      // "--" ends the options; a second "--" is a pattern.
      {{"--", "-q", "--help"}, convert, false, false, {"-q", "--help"}},
      {{"-k", "--", "--", "A"}, convert, false, true, {"--", "A"}},
      // Empty arguments are no patterns.
      {{"", "A.DOC", ""}, convert, false, false, {"A.DOC"}},
      {{"-q", ""}, convert, true, false, {}},
      // --help and --version answer whatever follows them.
      {{"--help", "A.DOC"}, Request::help, false, false, {}},
      {{"-q", "--version", "--help"}, Request::version, true, false, {}},
      {{"A.DOC", "--help"}, convert, false, false, {"A.DOC", "--help"}},
  };
  for (const Case& c : cases) {
    const CommandLine parsed = parseCommandLine(c.arguments);
    std::string shown;
    // Brackets keep empty arguments visible in a failure: "-q" and "" show as " [-q] []".
    for (const std::string& argument : c.arguments) shown += " [" + argument + "]";
    // EXPECT rather than ASSERT, so one failing row doesn't hide those after it.
    EXPECT_EQ(parsed.request, c.request) << shown;
    EXPECT_EQ(parsed.quiet, c.quiet) << shown;
    EXPECT_EQ(parsed.keepDate, c.keepDate) << shown;
    EXPECT_EQ(parsed.patterns, c.patterns) << shown;
  }
}

}  // namespace
