// The command line of the real programs on a pseudo-terminal: the usage
// shown without an argument, --help and --version, the options among the
// patterns and their errors, and the arguments as a shell hands them over.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/end_to_end_run.h"
#include "support/pty_driver.h"
#include "support/scratch_directory.h"
#include "support/test_support.h"

namespace qz {

namespace {

using screen::aborted;
using screen::converting;
using screen::done;
using screen::fileMissing;
using screen::q1to5Banner;
using screen::q5to1Banner;
// The last line of a run that got through all its patterns. The expected screens of quiet, aborted
// and refused runs go without it.
const std::string q1to5End = screen::endLine("Q1TO5");

using Scratch = ScratchDirectory;

// A.DOC lies ready to show that no argument does not mean every file: the usage appears, the
// status is 0 and no output is made. QZTOVP has no row, since by its help text it asks for a file
// name instead.
TEST(EndToEnd, UsageWithoutArgument) {
  struct UsageCase {
    const char* executable;
    std::string screen;
  };
  const UsageCase cases[] = {
      {Q1TO5_PATH, q1to5Banner + screen::q1to5Usage},
      {Q5TO1_PATH, q5to1Banner + screen::q5to1Usage},
  };
  for (const UsageCase& c : cases) {
    Scratch scratch;
    scratch.write("A.DOC", "a");
    const pty::Result result = runIn(scratch, c.executable, {});
    EXPECT_EQ(result.terminal, c.screen) << c.executable;
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(scratch.names(), std::vector<std::string>{"A.DOC"});
  }
}

// The whole help text of Q1TO5. HelpAndVersion also derives the option part of the other two
// programs from it, so a change from "Usage:" onwards changes what is expected of all three.
const std::string q1to5Help =
    "Syntax: Q1TO5 filename.ext\n"
    "Output file(s) will automatically have extension .QZ5\n"
    "Wild cards are possible.\n"
    "\n"
    "Usage: q1to5 [OPTION]... [PATTERN]...\n"
    "Convert every file that matches each PATTERN, in turn, into a file of the\n"
    "current directory with the extension .QZ5.\n"
    "A PATTERN may hold the wild cards ? and *; with PATTERN -, read standard\n"
    "input and write the conversion to standard output.\n"
    "Without a PATTERN, show the syntax above.\n"
    "\n"
    "  -k, --keep-date  give each output the modification time of its input\n"
    "  -q, --quiet      show no banner, progress lines or end line\n"
    "      --help       display this help and exit\n"
    "      --version    output version information and exit\n"
    "  --               take every later argument as a PATTERN\n";

// --help and --version answer on standard output with LF line ends and
// touch nothing; a file named like an option is reached through its path.
TEST(EndToEnd, HelpAndVersion) {
  // The match begins at the newline of the empty line before "Usage:", so the part keeps that
  // empty line and can follow straight on a heading that ends in "possible.\n".
  const std::string q1to5Options = q1to5Help.substr(q1to5Help.find("\nUsage:"));
  // Replaces the first match only, which is enough because command and extension each stand once
  // in this part. The 5 and 4 are the lengths of "q1to5" and ".QZ5", not of what takes their
  // place. If the help text loses either word, find gives npos and replace throws.
  auto optionsFor = [&](const std::string& command, const std::string& extension) {
    std::string text = q1to5Options;
    text.replace(text.find("q1to5"), 5, command);
    text.replace(text.find(".QZ5"), 4, extension);
    return text;
  };
  std::string qztovpOptions = optionsFor("qztovp", ".TXT");
  // 22 is the length of "show the syntax above.", so the sentence becomes "Without a PATTERN, ask
  // for a file name on the terminal."
  qztovpOptions.replace(qztovpOptions.find("show the syntax above."), 22,
                        "ask for a file name on the terminal.");
  const struct {
    const char* executable;
    const char* argument;
    // The version rows join QZ_VERSION to the literals beside it, so it must expand to a string
    // literal.
    std::string output;
  } cases[] = {
      {Q1TO5_PATH, "--help", q1to5Help},
      {Q5TO1_PATH, "--help",
       "Syntax: Q5TO1 filename.ext\nOutput file(s) will automatically have extension .QZ1\n"
       "Wild cards are possible.\n" +
           optionsFor("q5to1", ".QZ1")},
      {QZTOVP_PATH, "--help",
       "Syntax: QZTOVP filename.ext\n        QZTOVP              (asks for the file name on the "
       "screen)\n"
       "Output file(s) will automatically have extension .TXT\nWild cards are possible.\n" +
           qztovpOptions},
      {Q1TO5_PATH, "--version", "Q1TO5 " QZ_VERSION "\n"},
      {Q5TO1_PATH, "--version", "Q5TO1 " QZ_VERSION "\n"},
      {QZTOVP_PATH, "--version", "QZTOVP " QZ_VERSION "\n"},
  };
  for (const auto& c : cases) {
    Scratch scratch;
    scratch.write("--help", "h");
    // There is no A.DOC in this directory: a program that went on to its patterns after answering
    // would report a missing file and not end with 0.
    const pty::Result result = runIn(scratch, c.executable, {c.argument, "A.DOC"});
    EXPECT_EQ(result.standardOutput, c.output) << c.executable << " " << c.argument;
    EXPECT_EQ(result.terminal, "") << c.executable << " " << c.argument;
    EXPECT_EQ(result.exitStatus, 0);
    // The file named "--help" is neither converted nor changed in name, so the argument was read
    // as the option.
    EXPECT_EQ(scratch.names(), std::vector<std::string>{"--help"});

    // On the terminal itself the answer shows as lines, each LF made CR LF
    // by the terminal's own mode; the mode after is the mode before.
    const pty::Result shown = runIn(scratch, c.executable, {c.argument}, pty::Output::terminal);
    std::string lines;
    for (const char byte : c.output) {
      lines += byte == '\n' ? std::string("\r\n") : std::string(1, byte);
    }
    EXPECT_EQ(shown.terminal, lines) << c.executable << " " << c.argument;
    EXPECT_EQ(shown.exitStatus, 0);
  }

  // The byte 0x80 comes out as "A", which tells a conversion from a mere copy. The screen shows
  // the input with its path, while the output drops "./" and, as the name has no extension to
  // replace, gets .QZ5 added.
  Scratch scratch;
  scratch.write("--help", "h\x80");
  const pty::Result result = runIn(scratch, Q1TO5_PATH, {"./--help"});
  EXPECT_EQ(result.terminal, q1to5Banner + converting("./--help", "--help.QZ5") + done + q1to5End);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(scratch.read("--help.QZ5"), "hA");
}

// The options among the patterns, their errors, and --help and --version
// where standard output goes, each run among the same inputs dated 25 years
// back (runcase::inputs): the screen, standard output, status and files.
TEST(EndToEnd, OptionsAmongThePatterns) {
  using runcase::run;
  const std::string q5to1End = screen::endLine("Q5TO1");
  // The help as the terminal shows it, with each LF turned into CR LF as in HelpAndVersion.
  std::string helpOnTerminal;
  for (const char c : q1to5Help)
    helpOnTerminal += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // Each row names its program and arguments, then what it expects. The rows without a screen are
  // all quiet runs. Patterns are worked through in turn: with A.DOC, X.DOC, B.DOC the output A.QZ5
  // stays, X.DOC stops the run with status 1, and B.DOC is not reached. Options are read before
  // any file is converted, so "A.DOC", "-x" shows only the error and leaves no A.QZ5, and "B.DOC",
  // "--qu", "--k" is quiet and keeps the date though both options come after the pattern.
  runcase::check({
      run("several arguments, in turn", Q1TO5_PATH, {"B.DOC", "A.DOC"})
          .shows(q1to5Banner + converting("B.DOC", "B.QZ5") + done + converting("A.DOC", "A.QZ5") +
                 done + q1to5End)
          .leaves({"A.QZ5", "B.QZ5"}),
      run("names without wild cards match without regard to case", Q1TO5_PATH, {"b.doc", "a.DOC"})
          .shows(q1to5Banner + converting("B.DOC", "B.QZ5") + done + converting("A.DOC", "A.QZ5") +
                 done + q1to5End)
          .leaves({"A.QZ5", "B.QZ5"}),
      run("an argument that matches nothing ends the run", Q1TO5_PATH, {"A.DOC", "X.DOC", "B.DOC"})
          .shows(q1to5Banner + converting("A.DOC", "A.QZ5") + done + fileMissing + aborted)
          .endsWith(1)
          .leaves({"A.QZ5"}),
      run("a name that starts with - through its path", Q5TO1_PATH, {"./-report.DOC"})
          .shows(q5to1Banner + converting("./-report.DOC", "-report.QZ1") + done + q5to1End)
          .leaves({"-report.QZ1"}),
      run("-- ends the options", Q1TO5_PATH, {"--", "-q"})
          .shows(q1to5Banner + converting("-q", "-q.QZ5") + done + q1to5End)
          .leaves({"-q.QZ5"}),
      run("options among the patterns", Q1TO5_PATH, {"A.DOC", "-q", "B.DOC"})
          .leaves({"A.QZ5", "B.QZ5"}),
      run("long options shortened", Q5TO1_PATH, {"B.DOC", "--qu", "--k"})
          .leaves({"B.QZ1"})
          .keepingDates(),
      run("an option after -- is a pattern, one before it is an option", Q1TO5_PATH,
          {"A.DOC", "-k", "--", "-q"})
          .shows(q1to5Banner + converting("A.DOC", "A.QZ5") + done + converting("-q", "-q.QZ5") +
                 done + q1to5End)
          .leaves({"-q.QZ5", "A.QZ5"})
          .keepingDates(),
      run("an unknown short option", Q1TO5_PATH, {"-h"})
          .shows(screen::invalidOption("q1to5", 'h'))
          .endsWith(1),
      run("an unknown short option among patterns", Q5TO1_PATH, {"A.DOC", "-x"})
          .shows(screen::invalidOption("q5to1", 'x'))
          .endsWith(1),
      run("a name that starts with - is no pattern", QZTOVP_PATH, {"-report.DOC"})
          .shows(screen::invalidOption("qztovp", 'r'))
          .endsWith(1),
      run("an unknown long option", Q1TO5_PATH, {"--hlep", "A.DOC"})
          .shows(screen::unrecognizedOption("q1to5", "--hlep"))
          .endsWith(1),
      run("a long option with a value", Q1TO5_PATH, {"--help=foo"})
          .shows(screen::optionWithoutArgument("q1to5", "--help"))
          .endsWith(1),
      run("an unknown option before the filter", Q1TO5_PATH, {"-V", "-"})
          .reading("a")
          .shows(screen::invalidOption("q1to5", 'V'))
          .endsWith(1),
      run("quiet", Q1TO5_PATH, {"-q", "*.DOC"}).leaves({"-report.QZ5", "A.QZ5", "B.QZ5"}),
      run("quiet still tells a failed search", QZTOVP_PATH, {"--quiet", "A.DOC", "X.DOC"})
          .shows(fileMissing + aborted)
          .endsWith(1)
          .leaves({"A.TXT"}),
      run("keep-date", Q1TO5_PATH, {"-qk", "A.DOC", "B.DOC"})
          .leaves({"A.QZ5", "B.QZ5"})
          .keepingDates(),
      run("--help on the terminal", Q1TO5_PATH, {"--help"})
          .writingTo(pty::Output::terminal)
          .shows(helpOnTerminal),
      run("--help to a full device", Q1TO5_PATH, {"--help"})
          .writingTo(pty::Output::full)
          .shows(screen::writeError("q1to5"))
          .endsWith(1),
      run("--version to a full device", QZTOVP_PATH, {"--version"})
          .writingTo(pty::Output::full)
          .shows(screen::writeError("qztovp"))
          .endsWith(1),
  });
}

// The arguments as a shell hands them over: an unset variable is an empty
// name, the shell's matches may put an option after the patterns, and a
// match that starts with "-" is taken as options unless "--" comes first,
// as for every GNU tool. POSIXLY_CORRECT ends the options at the first
// pattern.
TEST(EndToEnd, ArgumentsFromAShell) {
  // In the third row the shell puts -report.DOC among the matches of *.DOC, and the program reads
  // it as options and stops at "r". The fourth row prevents that with "--", the fifth with "./",
  // which leaves no match starting with "-" while the -q behind it still counts.
  const struct {
    const char* script;  // for sh -c, with $0 the program
    bool posixlyCorrect;
    std::string screen;
    int status;
    // Only the files the run adds; the inputs are put in below.
    std::vector<std::string> outputs;
  } cases[] = {
      {"\"$0\" \"$UNSET\"", false, q1to5Banner + fileMissing + aborted, 1, {}},
      {"\"$0\" [AB].DOC -q", false, "", 0, {"A.QZ5", "B.QZ5"}},
      {"\"$0\" *.DOC", false, screen::invalidOption("q1to5", 'r'), 1, {}},
      {"\"$0\" -q -- *.DOC", false, "", 0, {"-report.QZ5", "A.QZ5", "B.QZ5"}},
      {"\"$0\" ./*.DOC -q", false, "", 0, {"-report.QZ5", "A.QZ5", "B.QZ5"}},
      {"\"$0\" A.DOC -q",
       true,
       q1to5Banner + converting("A.DOC", "A.QZ5") + done + converting("-q", "-q.QZ5") + done +
           q1to5End,
       0,
       {"-q.QZ5", "A.QZ5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    Scratch scratch;
    // A file named "-q" has to exist for the POSIXLY_CORRECT row, where -q after A.DOC is a
    // pattern and is converted to -q.QZ5.
    const std::vector<std::string> inputs = {"-q", "-report.DOC", "A.DOC", "B.DOC"};
    for (const std::string& name : inputs) scratch.write(name, "x");
    // sh -c takes the first argument after the script as $0, here the path of Q1TO5. The unset
    // makes $UNSET empty even if the test's own environment has such a variable, and exec puts the
    // program in the shell's place, so the status checked is the program's own.
    pty::Request request =
        runRequest("/bin/sh", {"-c", std::string("unset UNSET; exec ") + c.script, Q1TO5_PATH},
                   scratch.path());
    request.posixlyCorrect = c.posixlyCorrect;
    const pty::Result result = pty::run(request);
    EXPECT_EQ(result.setupError, "");
    EXPECT_EQ(result.terminal, c.screen);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.exitStatus, c.status);
    // The inputs must all still be there and nothing but the listed outputs may have joined them.
    // Sorting the expected names lets a row list its outputs in any order.
    std::vector<std::string> names = inputs;
    names.insert(names.end(), c.outputs.begin(), c.outputs.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(scratch.names(), names);
  }
}

}  // namespace

}  // namespace qz
