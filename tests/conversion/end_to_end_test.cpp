// The real Q1TO5 and Q5TO1 binaries on a pseudo-terminal: the exact bytes
// of the screen, standard output, the exit status, the files left behind and
// the terminal mode after the run.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/golden_files.h"
#include "support/locale_scope.h"
#include "support/pty_driver.h"
#include "support/scratch_directory.h"
#include "support/test_support.h"

namespace qz {

namespace {

namespace fs = std::filesystem;

using screen::aborted;
using screen::converting;
using screen::done;
using screen::q1to5Banner;
using screen::q5to1Banner;
const std::string q1to5End = screen::endLine("Q1TO5");

using Scratch = ScratchDirectory;

// Runs the program once with the scratch directory as its working directory and checks that the
// terminal mode after the run equals the one before. A test that builds its own request and calls
// pty::run directly skips this check unless it calls expectModeKept itself.
pty::Result runIn(const Scratch& scratch, const std::string& executable,
                  std::vector<std::string> arguments, pty::Output output = pty::Output::pipe,
                  std::optional<pty::Trigger> trigger = std::nullopt,
                  const char* locale = "C.UTF-8") {
  pty::Request request = runRequest(executable, std::move(arguments), scratch.path());
  request.locale = locale;
  request.output = output;
  request.trigger = std::move(trigger);
  pty::Result result = pty::run(request);
  expectModeKept(result);
  return result;
}

// Expected bytes come from the golden transformation for .QZ5, worked out apart from the program
// under test, so a conversion error can't hide in both sides of a comparison.
std::string versionFive(const std::string& text) { return golden::transformed(".QZ5", text); }

// With no argument the syntax goes to the terminal, standard output stays empty and the status is
// 0. This differs from an empty argument, which is searched for as a name and ends with status 1.
TEST(EndToEnd, UsageWithoutArgument) {
  struct UsageCase {
    const char* executable;
    std::string screen;
  };
  const UsageCase cases[] = {
      {Q1TO5_PATH, q1to5Banner + "Syntax: Q1TO5 filename.ext\r\n" +
                       "Output file(s) will automatically have extension .QZ5\r\n" +
                       "Wild cards are possible.\r\n"},
      {Q5TO1_PATH, q5to1Banner + "Syntax: Q5TO1 filename.ext\r\n" +
                       "Output file(s) will automatically have extension .QZ1\r\n" +
                       "Wild cards are possible.\r\n"},
  };
  for (const UsageCase& c : cases) {
    Scratch scratch;
    // A convertible file lies ready, so a run that converted something without being asked would
    // show up as an extra name in the listing.
    scratch.write("A.DOC", "a");
    const pty::Result result = runIn(scratch, c.executable, {});
    EXPECT_EQ(result.terminal, c.screen) << c.executable;
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(scratch.names(), std::vector<std::string>{"A.DOC"});
  }
}

// The option texts of the other two programs are cut from this one by searching for phrases in it,
// so a change of wording here must keep "\nUsage:", "q1to5", ".QZ5" and "show the syntax above."
// findable.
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
  // The cut starts at the newline of the blank line before "Usage:", so a program's own syntax
  // lines, which end with a newline, can be put in front and the blank line stays between them.
  const std::string q1to5Options = q1to5Help.substr(q1to5Help.find("\nUsage:"));
  auto optionsFor = [&](const std::string& command, const std::string& extension) {
    // Each replace changes the first match, which is enough because the part from "Usage:" on
    // holds the command name and the extension once each. The counts 5 and 4 are the lengths of
    // "q1to5" and ".QZ5"; the new text may be longer, as "qztovp" is.
    std::string text = q1to5Options;
    text.replace(text.find("q1to5"), 5, command);
    text.replace(text.find(".QZ5"), 4, extension);
    return text;
  };
  std::string qztovpOptions = optionsFor("qztovp", ".TXT");
  // 22 is the length of the phrase being replaced, full stop included. Without a pattern QZTOVP
  // prompts for a name, so its help differs from the other two in this line.
  qztovpOptions.replace(qztovpOptions.find("show the syntax above."), 22,
                        "ask for a file name on the terminal.");
  const struct {
    const char* executable;
    const char* argument;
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
    // The file carries the name of an option. The listing checked below shows that the argument
    // was taken as the option and that this file was not converted.
    scratch.write("--help", "h");
    // No A.DOC exists here, so a run that went on to search for its patterns would report a
    // missing file and end with 1. Status 0 and an empty terminal prove that the answer comes
    // before any search.
    const pty::Result result = runIn(scratch, c.executable, {c.argument, "A.DOC"});
    EXPECT_EQ(result.standardOutput, c.output) << c.executable << " " << c.argument;
    EXPECT_EQ(result.terminal, "") << c.executable << " " << c.argument;
    EXPECT_EQ(result.exitStatus, 0);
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

  Scratch scratch;
  // The byte 0x80 is one that the conversion changes: it becomes "A". The expected "hA" therefore
  // shows a converted file, where a plain copy would still hold 0x80.
  scratch.write("--help", "h\x80");
  const pty::Result result = runIn(scratch, Q1TO5_PATH, {"./--help"});
  EXPECT_EQ(result.terminal, q1to5Banner + converting("./--help", "--help.QZ5") + done + q1to5End);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(scratch.read("--help.QZ5"), "hA");
}

// The options and the filter, each run in a directory holding the same
// inputs, all dated 2001: the screen, standard output, status and files.
TEST(EndToEnd, OptionsAndTheFilter) {
  const std::string q5to1End = screen::endLine("Q5TO1");
  // Two names start with "-" to test how options and patterns are told apart. "-q" also has no
  // extension, so its output simply gains one and becomes "-q.QZ5".
  const std::vector<std::string> inputs = {"-q", "-report.DOC", "A.DOC", "B.DOC"};
  // Gives the full listing expected after a run: the outputs of the row plus the untouched inputs,
  // sorted so that the whole can be compared with scratch.names(). For {"-q.QZ5"} it yields "-q",
  // "-q.QZ5", "-report.DOC", "A.DOC", "B.DOC".
  auto withInputs = [&](std::vector<std::string> outputs) {
    outputs.insert(outputs.end(), inputs.begin(), inputs.end());
    std::sort(outputs.begin(), outputs.end());
    return outputs;
  };
  std::string helpOnTerminal;
  for (const char c : q1to5Help)
    helpOnTerminal += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // One run and all it may leave behind. An empty outputs list is a check too: the directory must
  // then hold the four inputs and nothing else.
  struct OptionCase {
    const char* what;
    const char* executable;
    std::vector<std::string> arguments;
    // Empty braces in a row mean that no input is supplied, while std::string() supplies an input
    // of zero bytes. The row "filter with nothing to read" depends on that difference.
    std::optional<std::string> standardInput;
    pty::Output output;
    std::string screen;
    std::string standardOutput;
    int status;
    std::vector<std::string> outputs;  // beside the inputs
    bool keptDates;                    // the outputs carry their inputs' date
  };
  const pty::Output pipe = pty::Output::pipe;
  // In the rows with an unknown option nothing is converted, even when a good pattern stands
  // before it, as in "A.DOC -x": the options are settled before the first file. A pattern without
  // a match is met in its turn instead, so "A.DOC X.DOC B.DOC" leaves A.QZ5 and no B.QZ5. In the
  // filter row "a\x80\x1A" followed by "after", the output "aA" shows 0x1A ending the text. That
  // literal is in two pieces because the letters "af" would otherwise be read as more digits of
  // the hex escape.
  const OptionCase cases[] = {
      {"several arguments, in turn",
       Q1TO5_PATH,
       {"B.DOC", "A.DOC"},
       {},
       pipe,
       q1to5Banner + converting("B.DOC", "B.QZ5") + done + converting("A.DOC", "A.QZ5") + done +
           q1to5End,
       "",
       0,
       {"A.QZ5", "B.QZ5"},
       false},
      {"names without wild cards match without regard to case",
       Q1TO5_PATH,
       {"b.doc", "a.DOC"},
       {},
       pipe,
       q1to5Banner + converting("B.DOC", "B.QZ5") + done + converting("A.DOC", "A.QZ5") + done +
           q1to5End,
       "",
       0,
       {"A.QZ5", "B.QZ5"},
       false},
      {"an argument that matches nothing ends the run",
       Q1TO5_PATH,
       {"A.DOC", "X.DOC", "B.DOC"},
       {},
       pipe,
       q1to5Banner + converting("A.DOC", "A.QZ5") + done + "File does not exist.\r\n" + aborted,
       "",
       1,
       {"A.QZ5"},
       false},
      {"a name that starts with - through its path",
       Q5TO1_PATH,
       {"./-report.DOC"},
       {},
       pipe,
       q5to1Banner + converting("./-report.DOC", "-report.QZ1") + done + q5to1End,
       "",
       0,
       {"-report.QZ1"},
       false},
      {"-- ends the options",
       Q1TO5_PATH,
       {"--", "-q"},
       {},
       pipe,
       q1to5Banner + converting("-q", "-q.QZ5") + done + q1to5End,
       "",
       0,
       {"-q.QZ5"},
       false},
      {"options among the patterns",
       Q1TO5_PATH,
       {"A.DOC", "-q", "B.DOC"},
       {},
       pipe,
       "",
       "",
       0,
       {"A.QZ5", "B.QZ5"},
       false},
      {"long options shortened",
       Q5TO1_PATH,
       {"B.DOC", "--qu", "--k"},
       {},
       pipe,
       "",
       "",
       0,
       {"B.QZ1"},
       true},
      {"an option after -- is a pattern, one before it is an option",
       Q1TO5_PATH,
       {"A.DOC", "-k", "--", "-q"},
       {},
       pipe,
       q1to5Banner + converting("A.DOC", "A.QZ5") + done + converting("-q", "-q.QZ5") + done +
           q1to5End,
       "",
       0,
       {"-q.QZ5", "A.QZ5"},
       true},
      {"an unknown short option",
       Q1TO5_PATH,
       {"-h"},
       {},
       pipe,
       "q1to5: invalid option -- 'h'\r\nTry 'q1to5 --help' for more information.\r\n",
       "",
       1,
       {},
       false},
      {"an unknown short option among patterns",
       Q5TO1_PATH,
       {"A.DOC", "-x"},
       {},
       pipe,
       "q5to1: invalid option -- 'x'\r\nTry 'q5to1 --help' for more information.\r\n",
       "",
       1,
       {},
       false},
      {"a name that starts with - is no pattern",
       QZTOVP_PATH,
       {"-report.DOC"},
       {},
       pipe,
       "qztovp: invalid option -- 'r'\r\nTry 'qztovp --help' for more information.\r\n",
       "",
       1,
       {},
       false},
      {"an unknown long option",
       Q1TO5_PATH,
       {"--hlep", "A.DOC"},
       {},
       pipe,
       "q1to5: unrecognized option '--hlep'\r\nTry 'q1to5 --help' for more information.\r\n",
       "",
       1,
       {},
       false},
      {"a long option with a value",
       Q1TO5_PATH,
       {"--help=foo"},
       {},
       pipe,
       "q1to5: option '--help' doesn't allow an argument\r\n"
       "Try 'q1to5 --help' for more information.\r\n",
       "",
       1,
       {},
       false},
      {"an unknown option before the filter",
       Q1TO5_PATH,
       {"-V", "-"},
       std::string("a"),
       pipe,
       "q1to5: invalid option -- 'V'\r\nTry 'q1to5 --help' for more information.\r\n",
       "",
       1,
       {},
       false},
      {"quiet",
       Q1TO5_PATH,
       {"-q", "*.DOC"},
       {},
       pipe,
       "",
       "",
       0,
       {"-report.QZ5", "A.QZ5", "B.QZ5"},
       false},
      {"quiet still tells a failed search",
       QZTOVP_PATH,
       {"--quiet", "A.DOC", "X.DOC"},
       {},
       pipe,
       "File does not exist.\r\n" + aborted,
       "",
       1,
       {"A.TXT"},
       false},
      {"keep-date",
       Q1TO5_PATH,
       {"-qk", "A.DOC", "B.DOC"},
       {},
       pipe,
       "",
       "",
       0,
       {"A.QZ5", "B.QZ5"},
       true},
      {"filter, Q1TO5",
       Q1TO5_PATH,
       {"-"},
       std::string("a\x80\x1A"
                   "after"),
       pipe,
       "",
       "aA",
       0,
       {},
       false},
      {"filter, Q5TO1",
       Q5TO1_PATH,
       {"-k", "-"},
       std::string("~\xE0\xF0"),
       pipe,
       "",
       "\x80<>",
       0,
       {},
       false},
      {"filter, QZTOVP, which does not prompt",
       QZTOVP_PATH,
       {"-"},
       std::string("a\x80\xFF"),
       pipe,
       "",
       "a<065><255>",
       0,
       {},
       false},
      {"filter with nothing to read",
       QZTOVP_PATH,
       {"-"},
       std::string(),
       pipe,
       "",
       "\x1A",
       0,
       {},
       false},
      {"filter to a full device: the report on standard error",
       Q1TO5_PATH,
       {"-"},
       std::string("a"),
       pty::Output::full,
       "Runtime error 101 at 0001:0060.\r\n",
       "",
       101,
       {},
       false},
      {"--help on the terminal",
       Q1TO5_PATH,
       {"--help"},
       {},
       pty::Output::terminal,
       helpOnTerminal,
       "",
       0,
       {},
       false},
      {"--help to a full device",
       Q1TO5_PATH,
       {"--help"},
       {},
       pty::Output::full,
       "q1to5: write error on standard output\r\n",
       "",
       1,
       {},
       false},
      {"--version to a full device",
       QZTOVP_PATH,
       {"--version"},
       {},
       pty::Output::full,
       "qztovp: write error on standard output\r\n",
       "",
       1,
       {},
       false},
  };
  // The date lies far enough back that an output written during the run can't carry it by chance.
  // Equality with it therefore means that the date was copied from the input.
  const auto inputDate = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 25);
  for (const OptionCase& c : cases) {
    Scratch scratch;
    for (const std::string& name : inputs) {
      scratch.write(name, name.substr(0, 1) + "\x80");
      fs::last_write_time(scratch.at(name), inputDate);
    }
    // The request is built here because runIn has no parameter for standard input. The mode check
    // that runIn would make is called by hand after the run.
    pty::Request request = runRequest(c.executable, c.arguments, scratch.path());
    request.output = c.output;
    request.standardInput = c.standardInput;
    const pty::Result result = pty::run(request);
    SCOPED_TRACE(c.what);
    expectModeKept(result);
    EXPECT_EQ(result.terminal, c.screen) << c.what;
    EXPECT_EQ(result.standardOutput, c.standardOutput) << c.what;
    EXPECT_EQ(result.exitStatus, c.status) << c.what;
    // Comparing the whole listing catches an output that is missing as well as one that should not
    // exist.
    EXPECT_EQ(scratch.names(), withInputs(c.outputs)) << c.what;
    for (const std::string& output : c.outputs) {
      // With an error code, last_write_time does not throw for a missing file but returns the
      // smallest time, which differs from inputDate. The loop then runs on through the remaining
      // outputs, and the listing check above has already reported the missing one.
      std::error_code missing;
      EXPECT_EQ(fs::last_write_time(scratch.at(output), missing) == inputDate, c.keptDates)
          << c.what << ": " << output;
    }
  }
}

TEST(EndToEnd, TwoFilesGiveTheTranscriptAndTheConvertedBytes) {
  Scratch scratch;
  // The 0x1A ends the text of A.DOC, so "after the end" must not reach the output. The literal is
  // split after \x1a because the following "a" would count as another hex digit.
  const std::string first =
      "Line \x80\x81\x82\r\n\xe1 end\x1a"
      "after the end";
  // Here 0x1A is the very first byte, and the expected output is made from the whole string, the
  // bytes after it included. The split keeps "B" from being read as a hex digit.
  const std::string second =
      "\x1a"
      "B\xfe\xff";
  scratch.write("A.DOC", first);
  scratch.write("B.DOC", second);

  const pty::Result result = runIn(scratch, Q1TO5_PATH, {"*.DOC"});

  EXPECT_EQ(result.terminal, q1to5Banner + converting("A.DOC", "A.QZ5") + done +
                                 converting("B.DOC", "B.QZ5") + done + q1to5End);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(scratch.read("A.QZ5"), versionFive("Line \x80\x81\x82\r\n\xe1 end"));
  EXPECT_EQ(scratch.read("B.QZ5"), versionFive(second));
  // The input must come through the run byte for byte, including the part after 0x1A that was not
  // converted.
  EXPECT_EQ(scratch.read("A.DOC"), first);
}

// "*.*" also takes names without a dot, such as README, and a link to a regular file. It passes
// over the dot file, the directory, the link to a directory and the FIFO. In byte order capitals
// come before small letters, so README is converted before b.doc.
TEST(EndToEnd, SearchSnapshotsRegularVisibleFilesInByteOrder) {
  Scratch scratch;
  for (const char* name : {"b.doc", "A.DOC", "README", ".hidden", "target"})
    scratch.write(name, "x");
  fs::create_directory(scratch.at("dir.d"));
  // The link text is relative and resolves from the directory that holds the link, so the bare
  // name "target" is right whatever the working directory of the test.
  fs::create_symlink("target", scratch.at("link.doc"));
  fs::create_directory_symlink("dir.d", scratch.at("dirlink.doc"));
  // Opening a FIFO for reading normally waits for a writer, so a search that let it through could
  // hang the run and not just add a line to the screen.
  ASSERT_EQ(mkfifo(scratch.at("fifo.doc").c_str(), 0600), 0);

  const pty::Result result = runIn(scratch, Q1TO5_PATH, {"*.*"});

  // The outputs made by the run match "*.*" too, but the search was taken
  // before they existed, so none of them is met and refused.
  EXPECT_EQ(result.terminal,
            q1to5Banner + converting("A.DOC", "A.QZ5") + done + converting("README", "README.QZ5") +
                done + converting("b.doc", "b.QZ5") + done + converting("link.doc", "link.QZ5") +
                done + converting("target", "target.QZ5") + done + q1to5End);
  EXPECT_EQ(result.exitStatus, 0);
}

// The pattern matches LETTER.DOC although its extension is in small letters. The progress line
// shows the input with its directory and the output without one, because the output belongs to the
// working directory of the run.
TEST(EndToEnd, DirectoryPartIsReadButOutputsLandHere) {
  Scratch scratch;
  fs::create_directory(scratch.at("docs"));
  scratch.write("docs/LETTER.DOC", "letter");
  const pty::Result result = runIn(scratch, Q1TO5_PATH, {"docs/L*.doc"});
  EXPECT_EQ(result.terminal,
            q1to5Banner + converting("docs/LETTER.DOC", "LETTER.QZ5") + done + q1to5End);
  EXPECT_EQ(scratch.read("LETTER.QZ5"), "letter");
  EXPECT_FALSE(scratch.exists("docs/LETTER.QZ5"));
}

// Each row ends at its first file or before it: the banner, one message, the abort line and status
// 1, with the directory as it was.
TEST(EndToEnd, RunsThatEndWithoutConverting) {
  struct AbortCase {
    const char* what;
    std::string pattern;
    std::string screen;  // after the banner
  };
  // The empty name counts as a pattern that matches nothing, not as a missing argument, so the
  // syntax is not shown. B.QZ5 does exist, so its row tests the refusal of the extension and not a
  // failed search.
  const AbortCase cases[] = {
      {"missing directory", "nodir/*.DOC", "Directory does not exist.\r\n" + aborted},
      {"directory part is a file", "A.DOC/*.DOC", "Directory does not exist.\r\n" + aborted},
      {"nothing matches", "*.TXT", "File does not exist.\r\n" + aborted},
      {"an empty name", "", "File does not exist.\r\n" + aborted},
      {"refused output extension", "B.QZ5", "Input file cannot have extension .QZ5\r\n" + aborted},
      {"same file through a link", "docs/S.DOC",
       "Input file docs/S.DOC and output file S.QZ5 are the same file.\r\n" + aborted},
  };
  for (const AbortCase& c : cases) {
    Scratch scratch;
    scratch.write("A.DOC", "a");
    scratch.write("B.QZ5", "b");
    fs::create_directory(scratch.at("docs"));
    scratch.write("docs/S.DOC", "the only copy");
    // S.QZ5 is the output name for docs/S.DOC and leads back to it. Creating that output would
    // empty the input before it was read, which is why its contents are checked after the run.
    fs::create_symlink("docs/S.DOC", scratch.at("S.QZ5"));
    // Taken after the whole setup, so the later comparison covers the prepared files and the link
    // as well as any new output.
    const auto before = scratch.names();

    const pty::Result result = runIn(scratch, Q1TO5_PATH, {c.pattern});

    EXPECT_EQ(result.terminal, q1to5Banner + c.screen) << c.what;
    EXPECT_EQ(result.exitStatus, 1) << c.what;
    EXPECT_EQ(scratch.names(), before) << c.what;
    EXPECT_EQ(scratch.read("docs/S.DOC"), "the only copy") << c.what;
  }
}

// An output name that leads to an input of the run, one converted before or
// one still to come, through a hard or a symbolic link: refused before
// anything is created, naming both files; what was converted stays.
TEST(EndToEnd, OutputThatIsAnInputOfTheRunIsRefused) {
  // The link is the name that the run would use for an output, and the target is the input it
  // leads to. Both are names inside the scratch directory.
  struct LinkCase {
    const char* what;
    const char* target;  // from the scratch directory
    const char* link;
    bool symbolic;
    std::string screen;  // after the banner
  };
  const std::string refused = "Input file B.DOC and output file A.QZ5 are the same file.\r\n";
  // "*.DOC" gives A, B and C in that order. With A.QZ5 linked to B.DOC, converting A would
  // overwrite B before its turn, so the run stops with no progress line. With B.QZ5 linked to
  // A.DOC, A is converted first and the refusal comes at B, although A is no longer needed as an
  // input.
  const LinkCase cases[] = {
      {"hard link to a later input", "B.DOC", "A.QZ5", false, refused + aborted},
      {"symbolic link to a later input", "B.DOC", "A.QZ5", true, refused + aborted},
      {"hard link to an earlier input", "A.DOC", "B.QZ5", false,
       converting("A.DOC", "A.QZ5") + done +
           "Input file A.DOC and output file B.QZ5 are the same file.\r\n" + aborted},
      {"symbolic link to the input itself", "B.DOC", "B.QZ5", true,
       converting("A.DOC", "A.QZ5") + done +
           "Input file B.DOC and output file B.QZ5 are the same file.\r\n" + aborted},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    scratch.write("A.DOC", "AAAA\x80");
    scratch.write("B.DOC", "BBBB-original");
    scratch.write("C.DOC", "c");
    if (c.symbolic) {
      // A symbolic link stores its text and resolves it from its own directory, so the bare name
      // will do. A hard link is made to an existing file, which has to be given by its path from
      // the test's own working directory.
      fs::create_symlink(c.target, scratch.at(c.link));
    } else {
      fs::create_hard_link(scratch.at(c.target), scratch.at(c.link));
    }
    std::vector<std::string> names = scratch.names();
    // A screen text that contains the done mark belongs to a row where A.DOC was converted, so
    // A.QZ5 is a new name. In the other rows A.QZ5 is the link itself and is already in the list.
    if (c.screen.find(done) != std::string::npos) names.push_back("A.QZ5");
    std::sort(names.begin(), names.end());

    const pty::Result result = runIn(scratch, Q1TO5_PATH, {"*.DOC"});

    EXPECT_EQ(result.terminal, q1to5Banner + c.screen);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(scratch.names(), names);
    // Both inputs must keep their bytes in every row, whichever of them the link leads to.
    EXPECT_EQ(scratch.read("A.DOC"), "AAAA\x80");
    EXPECT_EQ(scratch.read("B.DOC"), "BBBB-original");
    if (c.screen.find(done) != std::string::npos) {
      // The four letters stay and 0x80 becomes a fifth "A".
      EXPECT_EQ(scratch.read("A.QZ5"), "AAAAA");
    }
  }
}

// The search's failures are read through the errno table: a directory part
// that is a loop of symbolic links (ELOOP) is a path not found.
TEST(EndToEnd, DirectoryThatIsALoopOfLinksDoesNotExist) {
  Scratch scratch;
  fs::create_symlink("loop", scratch.at("loop"));
  const pty::Result result = runIn(scratch, Q1TO5_PATH, {"loop/*.DOC"});
  EXPECT_EQ(result.terminal, q1to5Banner + "Directory does not exist.\r\n" + aborted);
  EXPECT_EQ(result.exitStatus, 1);
}

// The extension is checked when a file's turn comes, not for the whole list beforehand. A.DOC is
// converted, B.QZ5 ends the run, and C.DOC after it is not reached.
TEST(EndToEnd, RefusalMidRunKeepsEarlierOutputs) {
  Scratch scratch;
  scratch.write("A.DOC", "a");
  scratch.write("B.QZ5", "b");
  scratch.write("C.DOC", "c");
  const pty::Result result = runIn(scratch, Q1TO5_PATH, {"*.*"});
  EXPECT_EQ(result.terminal, q1to5Banner + converting("A.DOC", "A.QZ5") + done +
                                 "Input file cannot have extension .QZ5\r\n" + aborted);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(scratch.read("A.QZ5"), "a");
  EXPECT_FALSE(scratch.exists("C.QZ5"));
}

// A name shows the characters of the terminal's encoding; C0 and C1
// controls, in either form, and bytes of no character show as "?". The
// files keep their bytes.
TEST(EndToEnd, FileNamesCannotDriveTheTerminal) {
  // A row runs under its own locale, since the same byte can be a character in one encoding and
  // none in another. 0xFC shows as itself in Latin-1 and as "?" in UTF-8. The pair C2 9B is one
  // control character in UTF-8 and gives one "?", while the two bytes C3 BC in the "C" locale give
  // two. Some literals are split after \x9b because the "2" that follows is a hex digit.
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
    // A system may lack one of these locales. Its rows are passed over and the name is remembered,
    // so the remaining rows are still checked.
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
    // Only the display replaces characters: the output is found under the original bytes of the
    // name, not under the shown form.
    EXPECT_EQ(scratch.read(c.name + ".QZ5"), "a");
  }
  // GTEST_SKIP returns from the test, so it has to stand after the loop; inside it, the rows that
  // follow would not run.
  if (!missing.empty()) GTEST_SKIP() << missing << "; the other rows ran";
}

// A failing create: the report goes to standard output alone, continues
// the progress line on the screen, and its number is the exit status.
TEST(EndToEnd, FailedCreateReportsOnStandardOutput) {
  // The setup step is a plain function pointer, so a lambda used in a row can't capture anything
  // and works through the scratch directory it is handed.
  struct CreateCase {
    const char* what;
    void (*prepare)(const Scratch&);
  };
  const CreateCase cases[] = {
      {"output name is a directory", [](const Scratch& s) { fs::create_directory(s.at("A.QZ5")); }},
      {"output is read-only",
       [](const Scratch& s) {
         s.write("A.QZ5", "keep me");
         fs::permissions(s.at("A.QZ5"), fs::perms::owner_read | fs::perms::group_read);
       }},
  };
  for (const CreateCase& c : cases) {
    Scratch scratch;
    scratch.write("A.DOC", "a");
    scratch.write("B.DOC", "b");
    c.prepare(scratch);

    // With standard output on a pipe, the terminal stops right after the progress line, with no
    // done mark and no line end, and the report arrives on the pipe.
    const pty::Result piped = runIn(scratch, Q1TO5_PATH, {"*.DOC"});
    EXPECT_EQ(piped.terminal, q1to5Banner + converting("A.DOC", "A.QZ5")) << c.what;
    EXPECT_EQ(piped.standardOutput, "Runtime error 005 at 0001:0020.\r\n") << c.what;
    // The report prints the number with three digits, 005, and the exit status is the same number,
    // 5.
    EXPECT_EQ(piped.exitStatus, 5) << c.what;
    EXPECT_FALSE(scratch.exists("B.QZ5")) << c.what;

    // The failed run changed nothing, so the same directory serves again. Now standard output is
    // the terminal too, and the report follows directly on the open progress line.
    const pty::Result onScreen = runIn(scratch, Q1TO5_PATH, {"*.DOC"}, pty::Output::terminal);
    EXPECT_EQ(onScreen.terminal,
              q1to5Banner + converting("A.DOC", "A.QZ5") + "Runtime error 005 at 0001:0020.\r\n")
        << c.what;
  }
  // The rows above check what is reported; this run checks that a refused create leaves the old
  // contents in place. Its result is not needed, though runIn still checks the terminal mode.
  Scratch readOnly;
  readOnly.write("A.QZ5", "keep me");
  fs::permissions(readOnly.at("A.QZ5"), fs::perms::owner_read);
  readOnly.write("A.DOC", "a");
  runIn(readOnly, Q1TO5_PATH, {"A.DOC"});
  EXPECT_EQ(readOnly.read("A.QZ5"), "keep me");
}

// A small file system of its own, mounted for the test; needs root.
class Mount {
 public:
  // A failed mount does not throw. It is recorded for mounted(), so that the test can choose
  // between another attempt and a skip. The mount point is created first because mount needs an
  // existing directory.
  Mount(const std::string& at, const char* options) : at_(at) {
    fs::create_directory(at_);
    mounted_ = mount("qz-test", at_.c_str(), "tmpfs", 0, options) == 0;
  }
  ~Mount() {
    // MNT_DETACH takes the file system out of the tree even if something still uses it, so a busy
    // mount does not stay in the scratch directory.
    if (mounted_) umount2(at_.c_str(), MNT_DETACH);
  }
  // A copy would unmount the same path a second time from its own destructor.
  Mount(const Mount&) = delete;
  Mount& operator=(const Mount&) = delete;
  bool mounted() const { return mounted_; }
  void remountReadOnly() {
    // A remount ignores the source and the type, so both are null. The result goes into mounted_,
    // which the test asserts right after the call.
    mounted_ = mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  std::string at_;
  bool mounted_;
};

// One word for sh, whatever bytes it holds.
std::string shellWord(const std::string& text) {
  // Between single quotes sh takes every character as it is except the quote itself. That one is
  // written by closing the word, adding an escaped quote and opening the word again: it's becomes
  // 'it'\''s'.
  std::string word = "'";
  for (const char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

TEST(EndToEnd, RealDiskFaults) {
  Scratch scratch;
  // Declared after scratch, so it is destroyed first and the file system is unmounted before the
  // directory that holds it goes away.
  Mount disk(scratch.at("disk"), "size=64k");
  // Not root: this test again, as root of a user namespace of its own, which
  // may mount a tmpfs of its own.
  if (!disk.mounted() && geteuid() != 0) {
    // A trial run with "true" comes first, so a system that forbids user namespaces leads to a
    // skip and not to a failure of the real run below.
    if (std::system("unshare --map-root-user --mount true 2>/dev/null") != 0) {
      GTEST_SKIP() << "mounting a tmpfs needs root or a user namespace; this system allows neither";
    }
    // Starts this same test binary again, limited to this one test. Inside the namespace the user
    // counts as root, so the condition above is false there and the test can't start itself a
    // second time. The path is quoted because it may hold blanks or other characters special to
    // sh.
    const std::string again = "unshare --map-root-user --mount " +
                              shellWord(fs::read_symlink("/proc/self/exe").string()) +
                              " --gtest_filter=EndToEnd.RealDiskFaults";
    // The inner run hands its verdict back as its exit status: a failed check there gives a value
    // other than 0 and fails this test too.
    EXPECT_EQ(std::system(again.c_str()), 0) << again;
    return;
  }
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs failed: " << std::strerror(errno);
  // The inputs lie outside the small disk, so its 64 KiB are left to the outputs. A.DOC fits;
  // BIG.DOC with 200 KiB can't.
  Scratch inputs;
  inputs.write("A.DOC", "a");
  inputs.write("BIG.DOC", std::string(200 * 1024, 'x'));

  // The disk fills up: the output keeps what the disk took.
  pty::Request request = runRequest(Q1TO5_PATH, {inputs.at("*.DOC")}, scratch.at("disk"));
  pty::Result full = pty::run(request);
  EXPECT_EQ(full.terminal, q1to5Banner + converting(inputs.at("A.DOC"), "A.QZ5") + done +
                               converting(inputs.at("BIG.DOC"), "BIG.QZ5"));
  // The first 17 characters are exactly "Runtime error 101". The address after them is left out of
  // the comparison.
  EXPECT_EQ(full.standardOutput.substr(0, 17), "Runtime error 101");
  EXPECT_EQ(full.exitStatus, 101);
  expectModeKept(full);
  EXPECT_EQ(scratch.read("disk/A.QZ5"), "a");
  const std::string kept = scratch.read("disk/BIG.QZ5");
  // How much fits before the disk is full is not fixed, so the size is bounded on both sides:
  // something was written, but not everything. The bytes that are there must be the right ones
  // from the start.
  EXPECT_GT(kept.size(), 0u);
  EXPECT_LT(kept.size(), 200u * 1024);
  EXPECT_EQ(kept, std::string(kept.size(), 'x'));

  // A write-protected disk: the create fails with 150.
  disk.remountReadOnly();
  ASSERT_TRUE(disk.mounted());
  // The earlier request is used again, with the same working directory and a single input. A
  // read-only file system gives 150, where a read-only file or a directory in the way gives 5.
  request.arguments = {inputs.at("A.DOC")};
  const pty::Result protectedDisk = pty::run(request);
  EXPECT_EQ(protectedDisk.standardOutput, "Runtime error 150 at 0001:0020.\r\n");
  EXPECT_EQ(protectedDisk.exitStatus, 150);
}

// Ctrl-C while a big file converts: the file is finished and reported, then
// the break ends the run before the next file.
TEST(EndToEnd, BreakTakesEffectAfterTheFileInHand) {
  Scratch scratch;
  {
    // The inner block closes the stream before the file is resized, so the "A" is on disk by then
    // and can't be written late.
    std::ofstream big(scratch.at("A.DOC"), std::ios::binary);
    big << 'A';
  }
  fs::resize_file(scratch.at("A.DOC"), std::uintmax_t{1} << 28);  // sparse: 256 MiB of zeros
  // The output leads to /dev/null, so converting 256 MiB takes time, which the break needs, but no
  // disk space.
  fs::create_symlink("/dev/null", scratch.at("A.QZ5"));
  scratch.write("B.DOC", "b");

  // The break comes once the run has opened A.DOC, past the write of its
  // progress line, where a break would end the run before the conversion.
  const std::string input = fs::canonical(scratch.at("A.DOC")).string();
  // Looks through the child's open descriptors about once a millisecond, up to 2000 times, and
  // sends the break as soon as one of them is A.DOC.
  const auto breakOnceOpened = [&input](pid_t child) {
    const fs::path descriptors = "/proc/" + std::to_string(child) + "/fd";
    for (int tries = 0; tries < 2000; ++tries) {
      // A descriptor may be closed between the listing and the reading of its link. With an error
      // code the link then reads as an empty path, which matches nothing, and the search goes on.
      std::error_code error;
      for (const auto& entry : fs::directory_iterator(descriptors, error)) {
        if (fs::read_symlink(entry.path(), error) == input) {
          kill(child, SIGINT);
          return;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The failure is recorded without leaving the function, and the break is still sent, so that
    // the child is told to end even when the file was not seen open.
    ADD_FAILURE() << "the run never opened " << input;
    kill(child, SIGINT);
  };
  const pty::Result result = runIn(scratch, Q1TO5_PATH, {"*.DOC"}, pty::Output::pipe,
                                   pty::Trigger{"Converting A.DOC", "", 0, breakOnceOpened});

  // The checks below describe a run that was interrupted, and atTrigger is a mode taken at that
  // moment, so they mean nothing if the trigger did not fire.
  ASSERT_TRUE(result.triggerFired);
  // The done mark stands before "^C", which shows that the file was finished first. There is no
  // end line, and the status is 255.
  EXPECT_EQ(result.terminal, q1to5Banner + converting("A.DOC", "A.QZ5") + done + "^C\r\n");
  EXPECT_EQ(result.exitStatus, 255);
  EXPECT_FALSE(scratch.exists("B.QZ5"));
  // The run reads the terminal's mode and never sets it.
  EXPECT_TRUE(pty::sameMode(result.before, result.atTrigger));
}

// The arguments as a shell hands them over: an unset variable is an empty
// name, the shell's matches may put an option after the patterns, and a
// match that starts with "-" is taken as options unless "--" comes first,
// as for every GNU tool. POSIXLY_CORRECT ends the options at the first
// pattern.
TEST(EndToEnd, ArgumentsFromAShell) {
  // In the third row "*.DOC" expands to include -report.DOC, and its "r" is refused as an option
  // before anything is converted. The "--" and "./" forms let the same file through. In the last
  // row the options end at A.DOC, so "-q" is converted as a file and the banner and progress lines
  // appear.
  const struct {
    const char* script;  // for sh -c, with $0 the program
    bool posixlyCorrect;
    std::string screen;
    int status;
    std::vector<std::string> outputs;
  } cases[] = {
      {"\"$0\" \"$UNSET\"", false, q1to5Banner + "File does not exist.\r\n" + aborted, 1, {}},
      {"\"$0\" [AB].DOC -q", false, "", 0, {"A.QZ5", "B.QZ5"}},
      {"\"$0\" *.DOC",
       false,
       "q1to5: invalid option -- 'r'\r\nTry 'q1to5 --help' for more information.\r\n",
       1,
       {}},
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
    const std::vector<std::string> inputs = {"-q", "-report.DOC", "A.DOC", "B.DOC"};
    for (const std::string& name : inputs) scratch.write(name, "x");
    // The word after the script becomes $0, which lets the rows name the program without its path.
    // UNSET is removed in case the environment defines it, and exec replaces the shell, so the
    // exit status is the program's own.
    pty::Request request =
        runRequest("/bin/sh", {"-c", std::string("unset UNSET; exec ") + c.script, Q1TO5_PATH},
                   scratch.path());
    request.posixlyCorrect = c.posixlyCorrect;
    const pty::Result result = pty::run(request);
    EXPECT_EQ(result.setupError, "");
    EXPECT_EQ(result.terminal, c.screen);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.exitStatus, c.status);
    std::vector<std::string> names = inputs;
    names.insert(names.end(), c.outputs.begin(), c.outputs.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(scratch.names(), names);
  }
}

// Without a terminal (cron, a script) the console is standard error, which
// goes to a log: its lines end with LF alone. The run-time error report on
// standard output keeps its CR LF.
TEST(EndToEnd, WithoutATerminalTheConsoleIsStandardErrorInLines) {
  // The banners are spelled out here with LF alone. Their padding blanks and empty lines are part
  // of the comparison.
  const std::string q1to5Lines =
      "\n     Tollivarquesandomere      \n     V1 to V5.5 conversion     \n"
      "             V1.0              \n  (c) 2026 The QZ Tools Authors\n\n";
  const std::string qztovpLines =
      "\n           TOLLIVARQUESANDOMERE           \n       Ventura Publisher Conversion       \n"
      "              PS Version 1.0              \n      (c) 2026 The QZ Tools Authors       \n\n";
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
  // The five directory names of 240 characters each stay below the usual limit of 255 for one
  // name, while the path comes to 1204 characters. In the run-time error row the progress line has
  // no line end, because the report that follows goes to the other stream. The last row shortens
  // --version to "--vers", and the message gives the option its full name.
  const NoTerminalCase cases[] = {
      {"converted",
       Q1TO5_PATH,
       {"A.DOC"},
       q1to5Lines + "Converting A.DOC to A.QZ5 . . . Done.\n\nEnd run Q1TO5.\n",
       "",
       0},
      {"a line longer than one write",
       Q1TO5_PATH,
       {longDirectory + "/A.DOC"},
       q1to5Lines + "Converting " + longDirectory +
           "/A.DOC to A.QZ5 . . . Done.\n\nEnd run Q1TO5.\n",
       "",
       0},
      {"aborted",
       Q1TO5_PATH,
       {"NONE.DOC"},
       q1to5Lines + "File does not exist.\nProgram aborted.\n",
       "",
       1},
      {"run-time error",
       Q1TO5_PATH,
       {"A.DOC", "B.DOC"},
       q1to5Lines + "Converting A.DOC to A.QZ5 . . . Done.\nConverting B.DOC to B.QZ5 . . . ",
       "Runtime error 005 at 0001:0020.\r\n",
       5},
      {"no keyboard for the prompt",
       QZTOVP_PATH,
       {},
       qztovpLines +
           "No terminal to type a file name at: give it on the command line.\nProgram aborted.\n",
       "",
       1},
      {"an empty name is searched, not prompted for",
       QZTOVP_PATH,
       {""},
       qztovpLines + "File does not exist.\nProgram aborted.\n",
       "",
       1},
      {"an argument that names no option",
       Q5TO1_PATH,
       {"A.DOC", "--vers=1"},
       "q5to1: option '--version' doesn't allow an argument\n"
       "Try 'q5to1 --help' for more information.\n",
       "",
       1},
  };
  for (const NoTerminalCase& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    scratch.write("A.DOC", "a");
    scratch.write("B.DOC", "b");
    // Read-only from here on, this file makes the create for B.DOC fail in the run-time error row.
    // Its contents are checked after every row.
    scratch.write("B.QZ5", "kept");
    scratch.write(longDirectory + "/A.DOC", "a");
    fs::permissions(scratch.at("B.QZ5"), fs::perms::owner_read);
    pty::Request request = runRequest(c.executable, c.arguments, scratch.path());
    // The run has no terminal at all, so the text that other tests read from the screen is
    // expected on standard error, and the terminal capture must stay empty.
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
