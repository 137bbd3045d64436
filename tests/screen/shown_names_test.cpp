// What the user's bytes look like in every message that holds them: the
// option errors, the progress lines and the refusals, from bash and dash on
// a pseudo-terminal, in UTF-8, in the C locale and in ISO-8859-1. Controls,
// bytes of no character, format characters and default-ignorable code
// points show as "?", so that no name drives the terminal or passes for
// another; the words around them stay as they are. The prompt's echo shows
// them alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/locale_scope.h"
#include "support/prompt_screen.h"
#include "support/pty_driver.h"
#include "support/scratch_directory.h"
#include "support/test_support.h"

namespace qz {

namespace {

using promptscreen::QztovpOnTerminal;
using screen::aborted;
using screen::converting;
using screen::done;
using screen::q1to5Banner;

const std::string tryHelp = "Try 'q1to5 --help' for more information.\r\n";

// A file name that sets the window title and the background colour when
// written raw, and stands first among the shell's matches of *.DOC.
const std::string titleName = "--\x1b]2;PWNED\x07\x1b[41m.DOC";

// A case, named field by field: Case{"what"}.inLocales(...).runs(...)...
struct Case {
  const char* what;
  std::vector<const char*> locales{};
  std::vector<std::string> files{};  // made before the run, each holding "x"
  std::string script{};              // for sh -c, with $0 the program
  std::string screen{};
  int status = 0;
  std::vector<std::string> outputs{};  // the files the run makes

  Case& inLocales(std::vector<const char*> names) {
    locales = std::move(names);
    return *this;
  }
  Case& withFiles(std::vector<std::string> names) {
    files = std::move(names);
    return *this;
  }
  Case& runs(std::string shellScript) {
    script = std::move(shellScript);
    return *this;
  }
  Case& shows(std::string shown) {
    screen = std::move(shown);
    return *this;
  }
  Case& exits(int exitStatus) {
    status = exitStatus;
    return *this;
  }
  Case& makes(std::vector<std::string> names) {
    outputs = std::move(names);
    return *this;
  }
};

TEST(ShownNames, EveryMessageShowsTheUsersBytesAlike) {
  const std::vector<const char*> everyLocale = {utf8Locale, "C", latin1Locale};
  const std::string filler = "\xE3\x85\xA4";          // U+3164 HANGUL FILLER
  const std::string selector = "\xEF\xB8\x8F";        // U+FE0F VARIATION SELECTOR-16
  const std::string graphemeJoiner = "\xCD\x8F";      // U+034F COMBINING GRAPHEME JOINER
  const std::string zeroWidthSpace = "\xE2\x80\x8B";  // U+200B, a format character
  const Case cases[] = {
      Case{"a name that the shell's match makes an option"}
          .inLocales(everyLocale)
          .withFiles({titleName, "A.DOC"})
          .runs("\"$0\" *.DOC")
          .shows("q1to5: unrecognized option '--?]2;PWNED??[41m.DOC'\r\n" + tryHelp)
          .exits(1),
      Case{"an escape in a cluster of short options"}
          .inLocales(everyLocale)
          .withFiles({"A.DOC"})
          .runs("\"$0\" -q\"$(printf '\\033')\"k A.DOC")
          .shows("q1to5: invalid option -- '?'\r\n" + tryHelp)
          .exits(1),
      Case{"an escape sequence in a long option that is the start of every one"}
          .inLocales(everyLocale)
          .withFiles({"A.DOC"})
          .runs("\"$0\" \"--=$(printf '\\033[2J\\007')\" A.DOC")
          .shows("q1to5: option '--=?[2J?' is ambiguous; possibilities: '--help' '--version' "
                 "'--quiet' '--keep-date'\r\n" +
                 tryHelp)
          .exits(1),
      Case{"a value given to an option names the option alone"}
          .inLocales(everyLocale)
          .withFiles({"A.DOC"})
          .runs("\"$0\" \"--quiet=$(printf '\\033[2J')\" A.DOC")
          .shows("q1to5: option '--quiet' doesn't allow an argument\r\n" + tryHelp)
          .exits(1),
      // getopt_long takes a cluster byte by byte: a letter of two bytes in
      // UTF-8 is a byte of no character, in ISO-8859-1 a letter.
      Case{"a letter beyond ASCII in a cluster"}
          .inLocales({utf8Locale, "C"})
          .withFiles({"A.DOC"})
          .runs("\"$0\" -k\"$(printf '\\303\\251')\" A.DOC")
          .shows("q1to5: invalid option -- '?'\r\n" + tryHelp)
          .exits(1),
      Case{"a letter beyond ASCII in a cluster"}
          .inLocales({latin1Locale})
          .withFiles({"A.DOC"})
          .runs("\"$0\" -k\"$(printf '\\351')\" A.DOC")
          .shows("q1to5: invalid option -- '\xE9'\r\n" + tryHelp)
          .exits(1),
      Case{"invisible characters in the progress lines"}
          .inLocales({utf8Locale})
          .withFiles({"A" + filler + ".DOC", "B" + selector + ".DOC", "C" + graphemeJoiner + ".DOC",
                      "D" + zeroWidthSpace + ".DOC"})
          .runs("\"$0\" '*.DOC'")
          .shows(q1to5Banner + converting("A?.DOC", "A?.QZ5") + done +
                 converting("B?.DOC", "B?.QZ5") + done + converting("C?.DOC", "C?.QZ5") + done +
                 converting("D?.DOC", "D?.QZ5") + done + screen::endLine("Q1TO5"))
          .exits(0)
          .makes({"A" + filler + ".QZ5", "B" + selector + ".QZ5", "C" + graphemeJoiner + ".QZ5",
                  "D" + zeroWidthSpace + ".QZ5"}),
      Case{"invisible characters in the progress lines"}
          .inLocales({"C"})
          .withFiles({"A" + filler + ".DOC", "C" + graphemeJoiner + ".DOC"})
          .runs("\"$0\" '*.DOC'")
          .shows(q1to5Banner + converting("A???.DOC", "A???.QZ5") + done +
                 converting("C??.DOC", "C??.QZ5") + done + screen::endLine("Q1TO5"))
          .exits(0)
          .makes({"A" + filler + ".QZ5", "C" + graphemeJoiner + ".QZ5"}),
      // The same bytes in ISO-8859-1: letters and a C1 control.
      Case{"invisible characters in the progress lines"}
          .inLocales({latin1Locale})
          .withFiles({"A" + filler + ".DOC", "C" + graphemeJoiner + ".DOC"})
          .runs("\"$0\" '*.DOC'")
          .shows(q1to5Banner + converting("A\xE3?\xA4.DOC", "A\xE3?\xA4.QZ5") + done +
                 converting("C\xCD?.DOC", "C\xCD?.QZ5") + done + screen::endLine("Q1TO5"))
          .exits(0)
          .makes({"A" + filler + ".QZ5", "C" + graphemeJoiner + ".QZ5"}),
      Case{"a control and an invisible character in a refusal"}
          .inLocales({utf8Locale})
          .withFiles({"E\x1b[41m" + filler + ".DOC", "E\x1b[41m" + filler + ".OLD"})
          .runs("\"$0\" 'E*'")
          .shows(q1to5Banner + converting("E?[41m?.DOC", "E?[41m?.QZ5") + done +
                 screen::sameOutput("E?[41m?.DOC", "E?[41m?.OLD", "E?[41m?.QZ5") + aborted)
          .exits(1)
          .makes({"E\x1b[41m" + filler + ".QZ5"}),
      Case{"a control and an invisible character in a refusal"}
          .inLocales({"C"})
          .withFiles({"E\x1b[41m" + filler + ".DOC", "E\x1b[41m" + filler + ".OLD"})
          .runs("\"$0\" 'E*'")
          .shows(q1to5Banner + converting("E?[41m???.DOC", "E?[41m???.QZ5") + done +
                 "Input files E?[41m???.DOC and E?[41m???.OLD have the same output file "
                 "E?[41m???.QZ5.\r\n" +
                 aborted)
          .exits(1)
          .makes({"E\x1b[41m" + filler + ".QZ5"}),
  };
  std::string missing;  // a locale whose rows could not run
  for (const char* shell : {"/bin/bash", "/bin/dash"}) {
    for (const Case& c : cases) {
      for (const char* locale : c.locales) {
        SCOPED_TRACE(std::string(shell) + " " + locale + ": " + c.what);
        if (const std::string lacking = LocaleScope(locale).missing(); !lacking.empty()) {
          missing = lacking;
          continue;
        }
        ScratchDirectory scratch;
        for (const std::string& name : c.files) scratch.write(name, "x");
        pty::Request request =
            runRequest(shell, {"-c", "exec " + c.script, Q1TO5_PATH}, scratch.path());
        request.locale = locale;
        const pty::Result result = pty::run(request);
        expectModeKept(result);
        EXPECT_EQ(result.terminal, c.screen);
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_EQ(result.exitStatus, c.status);
        std::vector<std::string> names = c.files;
        names.insert(names.end(), c.outputs.begin(), c.outputs.end());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(scratch.names(), names);
      }
    }
  }
  if (!missing.empty()) GTEST_SKIP() << missing << "; the other rows ran";
}

// Typed at QZTOVP's prompt (on tmux), an invisible character is echoed as
// "?" in one cell, removed whole by Backspace, and kept in the name.
TEST_F(QztovpOnTerminal, InvisibleCharactersTypedShowAsQuestionMarks) {
  using promptscreen::promptWith;
  using promptscreen::shown;
  using promptscreen::waitForTyped;
  SKIP_WITHOUT_LOCALE(utf8Locale);
  const std::string filler = "\xE3\x85\xA4";  // U+3164 HANGUL FILLER
  ScratchDirectory scratch;
  scratch.write("A" + filler + ".DOC", "\x80");
  ASSERT_TRUE(startsAtThePrompt(promptscreen::launchIn(scratch)));
  const tmux::TerminalSession& session = terminal();

  session.type("A" + filler + "\xEF\xB8\x8F");  // and U+FE0F VARIATION SELECTOR-16
  ASSERT_TRUE(waitForTyped(session, "A??")) << shown(session.look());
  session.press({"BSpace"});
  ASSERT_TRUE(waitForTyped(session, "A?")) << shown(session.look());
  session.type(".DOC");
  ASSERT_TRUE(waitForTyped(session, "A?.DOC")) << shown(session.look());
  session.press({"Enter"});
  ASSERT_TRUE(session.waitForEnd()) << shown(session.look());

  EXPECT_EQ(
      session.look().rows,
      promptscreen::screenOf({promptWith("A?.DOC"), promptscreen::converting("A?.DOC", "A?.TXT"),
                              "", promptscreen::endLine}));
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_EQ(scratch.read("A" + filler + ".TXT"), "<065>");
}

}  // namespace

}  // namespace qz
