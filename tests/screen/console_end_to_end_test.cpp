// The console of the real programs as the user sees it: a file name shows
// only characters of the terminal's encoding, whatever its bytes; and
// without a terminal the console is standard error, in lines that end with
// LF alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/end_to_end_run.h"
#include "support/locale_scope.h"
#include "support/pty_driver.h"
#include "support/scratch_directory.h"
#include "support/test_support.h"

namespace qz {

namespace {

namespace fs = std::filesystem;

using screen::converting;
using screen::done;
using screen::q1to5Banner;
const std::string q1to5End = screen::endLine("Q1TO5");

using Scratch = ScratchDirectory;

// A name shows the characters of the terminal's encoding; C0 and C1
// controls, in either form, and bytes of no character show as "?". The
// files keep their bytes.
TEST(EndToEnd, FileNamesCannotDriveTheTerminal) {
  const struct {
    const char* locale;
    std::string name;  // without its extension
    std::string shown;
  } cases[] = {
      {utf8Locale, "A\x1b[2J\x07", "A?[2J?"},
      {utf8Locale,
       "V\x9b"
       "2J",
       "V?2J"},
      {utf8Locale,
       "V\xc2\x9b"
       "2J",
       "V?2J"},
      {utf8Locale, "M\xc3\xbcller", "M\xc3\xbcller"},
      {utf8Locale,
       "\xe2\x82\xac"
       "uro",
       "\xe2\x82\xac"
       "uro"},
      {utf8Locale, "M\xfcller", "M?ller"},
      {latin1Locale,
       "V\x9b"
       "2J",
       "V?2J"},
      {latin1Locale, "M\xfcller", "M\xfcller"},
      {"C", "M\xc3\xbcller", "M??ller"},
  };
  std::string missing;  // a locale whose rows could not run
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.shown);
    const std::string lacking = LocaleScope(c.locale).missing();
    if (!lacking.empty()) {
      missing = lacking;
      continue;
    }
    Scratch scratch;
    scratch.write(c.name + ".DOC", "a");
    const pty::Result result =
        runIn(scratch, Q1TO5_PATH, {"*.DOC"}, pty::Output::pipe, std::nullopt, c.locale);
    EXPECT_EQ(result.terminal,
              q1to5Banner + converting(c.shown + ".DOC", c.shown + ".QZ5") + done + q1to5End);
    EXPECT_EQ(scratch.read(c.name + ".QZ5"), "a");
  }
  if (!missing.empty()) GTEST_SKIP() << missing << "; the other rows ran";
}

// Without a terminal (cron, a script) the console is standard error, which
// goes to a log: its lines end with LF alone. The run-time error report on
// standard output keeps its CR LF.
TEST(EndToEnd, WithoutATerminalTheConsoleIsStandardErrorInLines) {
  using screen::inLines;
  const std::string q1to5Lines = inLines(q1to5Banner);
  const std::string qztovpLines = inLines(screen::qztovpBanner);
  struct NoTerminalCase {
    const char* what;
    const char* executable;
    std::vector<std::string> arguments;
    std::string standardError;
    std::string standardOutput;
    int status;
  };
  // A directory whose path is longer than the console writes at once.
  const std::string longDirectory = std::string(240, 'd') + "/" + std::string(240, 'e') + "/" +
                                    std::string(240, 'f') + "/" + std::string(240, 'g') + "/" +
                                    std::string(240, 'h');
  const NoTerminalCase cases[] = {
      {"converted",
       Q1TO5_PATH,
       {"A.DOC"},
       q1to5Lines + inLines(converting("A.DOC", "A.QZ5") + done + q1to5End),
       "",
       0},
      {"a line longer than one write",
       Q1TO5_PATH,
       {longDirectory + "/A.DOC"},
       q1to5Lines + inLines(converting(longDirectory + "/A.DOC", "A.QZ5") + done + q1to5End),
       "",
       0},
      {"aborted",
       Q1TO5_PATH,
       {"NONE.DOC"},
       q1to5Lines + inLines(screen::fileMissing + screen::aborted),
       "",
       1},
      {"run-time error",
       Q1TO5_PATH,
       {"A.DOC", "B.DOC"},
       q1to5Lines + inLines(converting("A.DOC", "A.QZ5") + done + converting("B.DOC", "B.QZ5")),
       screen::runtimeError("005", "0001:0020"),
       5},
      {"no keyboard for the prompt",
       QZTOVP_PATH,
       {},
       qztovpLines + inLines(screen::noTerminal + screen::aborted),
       "",
       1},
      {"an empty name is searched, not prompted for",
       QZTOVP_PATH,
       {""},
       qztovpLines + inLines(screen::fileMissing + screen::aborted),
       "",
       1},
      {"an argument that names no option",
       Q5TO1_PATH,
       {"A.DOC", "--vers=1"},
       inLines(screen::optionWithoutArgument("q5to1", "--version")),
       "",
       1},
  };
  for (const NoTerminalCase& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    scratch.write("A.DOC", "a");
    scratch.write("B.DOC", "b");
    scratch.write("B.QZ5", "kept");
    scratch.write(longDirectory + "/A.DOC", "a");
    fs::permissions(scratch.at("B.QZ5"), fs::perms::owner_read);
    pty::Request request = runRequest(c.executable, c.arguments, scratch.path());
    request.console = pty::Console::none;
    const pty::Result result = pty::run(request);
    EXPECT_EQ(result.setupError, "");
    EXPECT_EQ(result.standardError, c.standardError);
    EXPECT_EQ(result.standardOutput, c.standardOutput);
    EXPECT_EQ(result.terminal, "");
    EXPECT_EQ(result.exitStatus, c.status);
    EXPECT_EQ(scratch.read("B.QZ5"), "kept");
  }
}

}  // namespace

}  // namespace qz
