// No document of a run is destroyed by one of its outputs, whatever the run
// is handed: the real programs started from bash on a pseudo-terminal, with
// standard streams that are documents, closed or shared, outputs that
// several inputs lead to, dangling links, a name that changes under the
// run, and too little memory. Every case checks the screen, the status and
// the bytes of every file left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/emulation.h"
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

// The documents every case starts with; a byte above 127 in each shows that
// an output holds a conversion (Q1TO5 makes 0x80 "A" and 0x81 0x80, QZTOVP
// writes 0x81 as "<128>").
const std::map<std::string, std::string> documents = {
    {"A.DOC", "doc-a\x80"},         {"A.BAK", "bak-a\x81"},     {"B.DOC", "doc-b\x80"},
    {"par/BIG.DOC", "par-big\x80"}, {"b/BIG.DOC", "b-big\x81"},
};

struct ShellCase {
  const char* what;
  std::map<std::string, std::string> extraFiles;  // beside the documents
  std::map<std::string, std::string> links;       // name -> target of a symbolic link
  // For bash -c; "$Q1TO5", "$Q5TO1" and "$QZTOVP" name the programs,
  // "$FAULT_RUN" the runs with faults injected (qz_fault_run).
  std::string command;
  pty::Console console;
  std::string screen;
  int status;
  // Every regular file afterwards, beside the documents, which must be
  // unchanged unless named here.
  std::map<std::string, std::string> filesAfter;
};

pty::Result runShell(const ScratchDirectory& scratch, const std::string& command,
                     pty::Console console) {
  pty::Request request = runRequest(
      "/bin/bash",
      {"-c", std::string("Q1TO5='") + Q1TO5_PATH + "'; Q5TO1='" + Q5TO1_PATH + "'; QZTOVP='" +
                 QZTOVP_PATH + "'; FAULT_RUN='" + QZ_FAULT_RUN_PATH + "'; " + command},
      scratch.path());
  request.console = console;
  request.output = pty::Output::terminal;
  request.killAfterSeconds = 20;  // a program that reads the keyboard would wait for ever
  return pty::run(request);
}

// Every regular file of the scratch directory and its bytes; a symbolic
// link is listed as "-> target".
std::map<std::string, std::string> filesIn(const ScratchDirectory& scratch) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(scratch.path())) {
    const std::string name = entry.path().lexically_relative(scratch.path()).string();
    if (entry.is_symlink()) {
      files[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      files[name] = scratch.read(name);
    }
  }
  return files;
}

void checkCases(const std::vector<ShellCase>& cases) {
  for (const ShellCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory scratch;
    std::map<std::string, std::string> expected = documents;
    for (const auto& [name, contents] : documents) scratch.write(name, contents);
    for (const auto& [name, contents] : c.extraFiles) {
      scratch.write(name, contents);
      expected[name] = contents;
    }
    for (const auto& [name, target] : c.links) {
      fs::create_symlink(target, scratch.at(name));
      expected[name] = "-> " + target;
    }
    for (const auto& [name, contents] : c.filesAfter) expected[name] = contents;

    const pty::Result result = runShell(scratch, c.command, c.console);

    expectModeKept(result);
    EXPECT_EQ(withoutEmulatorNotice(result.terminal + result.standardError), c.screen);
    EXPECT_EQ(result.exitStatus, c.status);
    EXPECT_EQ(filesIn(scratch), expected);
  }
}

const pty::Console terminal = pty::Console::terminal;
const pty::Console noTerminal = pty::Console::none;

// Standard input and output are files of a run with "-": no output may be
// the document that standard input is, standard output may be no input, and
// neither may be overwritten by a later output of the run.
TEST(GuardedOutputs, StandardStreamsThatAreFiles) {
  checkCases({
      {"standard input is the output of a named input",
       {{"A.QZ5", "PRECIOUS\r\n"}},
       {},
       "\"$Q1TO5\" -q A.DOC - < A.QZ5 > out",
       terminal,
       screen::sameFile("standard input", "A.QZ5") + aborted,
       1,
       {{"out", ""}}},
      {"standard output appends to standard input",
       {},
       {},
       "\"$Q1TO5\" - < A.DOC >> A.DOC",
       terminal,
       screen::sameFile("standard input", "standard output") + aborted,
       1,
       {}},
      {"standard output is a named input",
       {},
       {},
       "\"$Q1TO5\" - B.DOC < A.DOC >> B.DOC",
       terminal,
       screen::sameFile("B.DOC", "standard output") + aborted,
       1,
       {}},
      {"standard output is the output of a later input",
       {},
       {},
       "\"$Q1TO5\" - A.DOC < B.DOC > A.QZ5",
       terminal,
       screen::sameOutput("standard input", "A.DOC", "A.QZ5") + aborted,
       1,
       {{"A.QZ5", "doc-bA"}}},
      {"standard output is the output of an earlier input: the inputs in the order given",
       {},
       {},
       "\"$Q1TO5\" A.DOC - < B.DOC > A.QZ5",
       terminal,
       screen::sameOutput("A.DOC", "standard input", "A.QZ5") + aborted,
       1,
       {{"A.QZ5", ""}}},
      {"a filter between two other files converts",
       {},
       {},
       "\"$Q1TO5\" -q A.DOC - B.DOC < A.BAK > out",
       terminal,
       "",
       0,
       {{"A.QZ5", "doc-aA"}, {"B.QZ5", "doc-bA"}, {"out", "bak-a\x80"}}},
  });
}

// Another run holds a file of the run: flock(1) holds it, with an
// exclusive lock as a run writing it does or a shared one as a run reading
// it does, while the program runs. The run refuses before it changes
// anything; every program alike.
TEST(GuardedOutputs, FilesThatAnotherRunHolds) {
  std::vector<ShellCase> cases = {
      {"the output, being written: the refusal ends the progress line",
       {{"A.QZ5", "THEIRS"}},
       {},
       "flock A.QZ5 \"$Q1TO5\" A.DOC",
       terminal,
       q1to5Banner + screen::converting("A.DOC", "A.QZ5") + "\r\n" +
           "Output file A.QZ5 is being written by another run.\r\n" + aborted,
       1,
       {{"A.QZ5", "THEIRS"}}},
      {"a later input, being written: the outputs before it stay",
       {},
       {},
       "flock B.DOC \"$Q1TO5\" A.DOC B.DOC",
       terminal,
       q1to5Banner + converting("A.DOC", "A.QZ5") + done +
           "Input file B.DOC is being written by another run.\r\n" + aborted,
       1,
       {{"A.QZ5", "doc-aA"}}},
      {"the input, read by another run too: both read it",
       {{"A.QZ5", "THEIRS"}},
       {},
       "flock -s A.DOC \"$Q1TO5\" -q A.DOC",
       terminal,
       "",
       0,
       {{"A.QZ5", "doc-aA"}}},
      // The names as every message shows them: a control character is "?".
      {"an output whose name holds an escape",
       {{"E\x1Bx.DOC", "e"}, {"E\x1Bx.QZ5", "THEIRS"}},
       {},
       "flock $'E\\033x.QZ5' \"$Q1TO5\" -q $'E\\033x.DOC'",
       terminal,
       "Output file E?x.QZ5 is being written by another run.\r\n" + aborted,
       1,
       {}},
      {"an input whose name holds an escape",
       {{"E\x1Bx.DOC", "e"}},
       {},
       "flock $'E\\033x.DOC' \"$Q1TO5\" -q $'E\\033x.DOC'",
       terminal,
       "Input file E?x.DOC is being written by another run.\r\n" + aborted,
       1,
       {}},
      // What the run does not hold: the filter's standard streams (the
      // shell opened them, and cut a ">" output, before the program ran) and
      // a device.
      {"the filter's standard streams, each held by another",
       {{"out", "THEIRS"}},
       {},
       "flock A.DOC flock out \"$Q1TO5\" - < A.DOC > out",
       terminal,
       "",
       0,
       {{"out", "doc-aA"}}},
      {"an output that is a device held by another",
       {},
       {{"A.QZ5", "/dev/null"}},
       "flock -s /dev/null \"$Q1TO5\" -q A.DOC",
       terminal,
       "",
       0,
       {}},
      // A file system without locks: the lock fails (ENOLCK, EOPNOTSUPP,
      // EINVAL), and the run goes on as if it held the file, even one that
      // another holds. The run locks each input, then its output.
      {"no lock for the input",
       {},
       {},
       "flock A.DOC \"$FAULT_RUN\" q1to5 lock:1:" + std::to_string(ENOLCK) + " -- -q A.DOC",
       terminal,
       "",
       0,
       {{"A.QZ5", "doc-aA"}}},
      {"no lock for the output",
       {{"A.QZ5", "THEIRS"}},
       {},
       "flock A.QZ5 \"$FAULT_RUN\" q1to5 lock:2:" + std::to_string(EOPNOTSUPP) + " -- -q A.DOC",
       terminal,
       "",
       0,
       {{"A.QZ5", "doc-aA"}}},
      {"no lock for the second output, QZTOVP",
       {{"A.TXT", "THEIRS"}},
       {},
       "flock -s A.TXT \"$FAULT_RUN\" qztovp lock:4:" + std::to_string(EINVAL) +
           " -- -q B.DOC A.BAK",
       terminal,
       "",
       0,
       {{"B.TXT", "doc-b<065>"}, {"A.TXT", "bak-a<128>"}}},
  };
  // Each program, each file, each holder.
  const struct {
    const char* variable;
    const char* extension;
  } programs[] = {{"Q1TO5", ".QZ5"}, {"Q5TO1", ".QZ1"}, {"QZTOVP", ".TXT"}};
  for (const auto& program : programs) {
    const std::string output = std::string("A") + program.extension;
    const std::string run = "\"$" + std::string(program.variable) + "\" -q A.DOC";
    cases.push_back({"the output, being written",
                     {{output, "THEIRS"}},
                     {},
                     "flock " + output + " " + run,
                     terminal,
                     "Output file " + output + " is being written by another run.\r\n" + aborted,
                     1,
                     {}});
    cases.push_back({"the output, being read",
                     {{output, "THEIRS"}},
                     {},
                     "flock -s " + output + " " + run,
                     terminal,
                     "Output file " + output + " is being read by another run.\r\n" + aborted,
                     1,
                     {}});
    cases.push_back({"the input, being written: no output made",
                     {},
                     {},
                     "flock A.DOC " + run,
                     terminal,
                     "Input file A.DOC is being written by another run.\r\n" + aborted,
                     1,
                     {}});
  }
  checkCases(cases);
}

// Two real runs at once: the first reads A.QZ5 into a pipe that takes its
// bytes only when the shell lets them through, so that it stays inside its
// conversion; the second would cut A.QZ5 as its output. Once the second has
// been refused the first goes on, and its output is its whole input.
TEST(GuardedOutputs, ARunThatReadsAnInputKeepsItsWriterOut) {
  const std::string document(3 * 65536 + 100, 'q');
  checkCases({
      {"the second run is refused, the first converts all of its input",
       {{"A.QZ5", document}},
       {},
       "mkfifo A.QZ1; exec 3<>A.QZ1; \"$Q5TO1\" -q A.QZ5 & first=$!; "
       "head -c 1 <&3 > first-byte; \"$Q1TO5\" -q A.DOC; echo \"second $?\"; "
       "exec 4<A.QZ1 3<&-; cat <&4 > rest; wait $first; echo \"first $?\"; rm A.QZ1",
       terminal,
       "Output file A.QZ5 is being read by another run.\r\n" + aborted + "second 1\r\nfirst 0\r\n",
       0,
       {{"first-byte", "q"}, {"rest", document.substr(1)}}},
  });
}

// Takes every `line` out of `text`; returns how many there were.
std::size_t takeOut(std::string& text, const std::string& line) {
  std::size_t count = 0;
  for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at)) {
    text.erase(at, line.size());
    ++count;
  }
  return count;
}

// `xargs -P4` over a tree whose folders hold documents of the same names,
// one run for each: runs that meet at an output are refused and say so,
// and every output is one whole conversion. Each document is of its own
// letter and length, so a mixture of two shows.
TEST(SlowConcurrentRuns, ParallelRunsOverFoldersThatShareNames) {
  constexpr int folders = 8;
  ScratchDirectory scratch;
  std::vector<std::string> documentsOf[2];
  for (int folder = 0; folder < folders; ++folder) {
    for (int name = 0; name < 2; ++name) {
      const std::string document(
          (4u << 20) + static_cast<std::size_t>(folder) * 65536 + static_cast<std::size_t>(name),
          static_cast<char>('a' + folder));
      scratch.write("d" + std::to_string(folder) + (name == 0 ? "/A.DOC" : "/B.DOC"), document);
      documentsOf[name].push_back(document);
    }
  }
  const pty::Result result = runShell(scratch,
                                      "find . -name '*.DOC' -print0 | xargs -0 -n1 -P4 sh -c "
                                      "'\"$0\" -q \"$1\"; echo \"$1 $?\" >> statuses' \"$Q1TO5\"",
                                      terminal);

  EXPECT_EQ(result.exitStatus, 0);
  const std::string statuses = scratch.read("statuses");
  EXPECT_EQ(occurrences(statuses, "\n"), 2u * folders) << statuses;
  const std::size_t refused = occurrences(statuses, ".DOC 1\n");
  EXPECT_EQ(occurrences(statuses, ".DOC 0\n") + refused, 2u * folders) << statuses;
  // Each refused run wrote its two lines, and nothing else was written.
  std::string screen = result.terminal;
  const std::size_t told =
      takeOut(screen, "Output file A.QZ5 is being written by another run.\r\n") +
      takeOut(screen, "Output file B.QZ5 is being written by another run.\r\n");
  EXPECT_EQ(told, refused) << result.terminal;
  EXPECT_EQ(takeOut(screen, aborted), refused) << result.terminal;
  EXPECT_EQ(screen, "");
  const std::string outputs[2] = {scratch.read("A.QZ5"), scratch.read("B.QZ5")};
  for (int name = 0; name < 2; ++name) {
    SCOPED_TRACE(name == 0 ? "A.QZ5" : "B.QZ5");
    const std::vector<std::string>& candidates = documentsOf[name];
    EXPECT_NE(std::find(candidates.begin(), candidates.end(), outputs[name]), candidates.end())
        << "an output of " << outputs[name].size() << " bytes that is no one conversion";
  }
}

// A standard stream that was closed at the start is never reused: the next
// file or terminal the program opens would take its number.
TEST(GuardedOutputs, ClosedStandardStreams) {
  checkCases({
      // Long enough for a block to fail while the input is still open.
      {"a document opened read-write as standard input, error output closed",
       {{"RW.DOC", std::string(200000, 'r')}},
       {},
       "\"$Q1TO5\" - 0<>RW.DOC >/dev/full 2>&-",
       noTerminal,
       "",
       101,
       {}},
      {"the same on a terminal",
       {{"RW.DOC", std::string(200000, 'r')}},
       {},
       "\"$Q1TO5\" - 0<>RW.DOC >/dev/full 2>&-",
       terminal,
       "",
       101,
       {}},
      {"standard output closed: the filter fails with an invalid handle",
       {},
       {},
       "\"$Q1TO5\" - < A.DOC >&-",
       terminal,
       screen::runtimeError("006", "0001:0020"),
       6,
       {}},
      {"standard input closed: the keyboard is not read",
       {},
       {},
       "\"$Q1TO5\" - <&- > out",
       terminal,
       screen::runtimeError("006", "0001:0010"),
       6,
       {{"out", ""}}},
      {"--help to a closed output fails as to a full one",
       {},
       {},
       "\"$Q1TO5\" --help >&-",
       terminal,
       "q1to5: write error on standard output\r\n",
       1,
       {}},
      {"--version likewise",
       {},
       {},
       "\"$QZTOVP\" --version >&-",
       terminal,
       "qztovp: write error on standard output\r\n",
       1,
       {}},
      {"a run with error output closed",
       {},
       {},
       "\"$Q1TO5\" A.DOC 2>&-",
       terminal,
       q1to5Banner + converting("A.DOC", "A.QZ5") + done + screen::endLine("Q1TO5"),
       0,
       {{"A.QZ5", "doc-aA"}}},
      {"a run without terminal, error output closed, standard input closed",
       {},
       {},
       "\"$Q1TO5\" A.DOC 2>&- <&-",
       noTerminal,
       "",
       0,
       {{"A.QZ5", "doc-aA"}}},
  });
}

// In a run with "-" standard output carries data only: every report goes to
// standard error, whichever file it is about.
TEST(GuardedOutputs, ReportsOfAFilterRunGoToStandardError) {
  checkCases({
      {"an unwritable output of a named input",
       {{"A.QZ5/kept", "k"}},
       {},
       "\"$Q1TO5\" A.DOC - < B.DOC > Y.QZ5",
       terminal,
       screen::runtimeError("005", "0001:0020"),
       5,
       {{"Y.QZ5", ""}}},
      {"the same, without a terminal",
       {{"A.QZ5/kept", "k"}},
       {},
       "\"$Q1TO5\" A.DOC - < B.DOC > Y.QZ5",
       noTerminal,
       screen::runtimeError("005", "0001:0020"),
       5,
       {{"Y.QZ5", ""}}},
  });
}

// Several inputs that lead to one output: the first conversion stays and
// the run stops at the second, by identity (a hard link counts).
TEST(GuardedOutputs, AnOutputIsMadeOnce) {
  checkCases({
      {"in one pattern",
       {},
       {},
       "\"$Q1TO5\" 'A.*'",
       terminal,
       q1to5Banner + converting("A.BAK", "A.QZ5") + done +
           screen::sameOutput("A.BAK", "A.DOC", "A.QZ5") + aborted,
       1,
       {{"A.QZ5", "bak-a\x80"}}},
      {"across patterns",
       {},
       {},
       "\"$Q1TO5\" par/BIG.DOC b/BIG.DOC",
       terminal,
       q1to5Banner + converting("par/BIG.DOC", "BIG.QZ5") + done +
           screen::sameOutput("par/BIG.DOC", "b/BIG.DOC", "BIG.QZ5") + aborted,
       1,
       {{"BIG.QZ5", "par-bigA"}}},
      {"another name of the output",
       {{"A.QZ5", "old"}},
       {},
       "ln A.QZ5 B.QZ5; \"$Q1TO5\" -q A.DOC B.DOC",
       terminal,
       screen::sameOutput("A.DOC", "B.DOC", "B.QZ5") + aborted,
       1,
       {{"A.QZ5", "doc-aA"}, {"B.QZ5", "doc-aA"}}},
      {"after an output that is no regular file",
       {{"B.QZ5", "old"}, {"C.DOC", "doc-c"}},
       {{"A.QZ5", "/dev/null"}},
       "ln B.QZ5 C.QZ5; \"$Q1TO5\" -q A.DOC B.DOC C.DOC",
       terminal,
       screen::sameOutput("B.DOC", "C.DOC", "C.QZ5") + aborted,
       1,
       {{"B.QZ5", "doc-bA"}, {"C.QZ5", "doc-bA"}}},
      {"QZTOVP, whose outputs have another extension",
       {{"A.QZ5", "qz5\x80"}},
       {},
       "\"$QZTOVP\" -q 'A.*'",
       terminal,
       screen::sameOutput("A.BAK", "A.DOC", "A.TXT") + aborted,
       1,
       {{"A.TXT", "bak-a<128>"}}},
  });
}

// Enough outputs that the run keeps most of them sorted by identity and the
// latest few apart: an earlier output is found among either.
TEST(GuardedOutputs, AnOutputIsMadeOnceAmongManyOutputs) {
  std::map<std::string, std::string> inputs;
  std::map<std::string, std::string> outputs;
  for (int number = 0; number < 600; ++number) {
    const std::string name = "F" + std::to_string(1000 + number);
    inputs["many/" + name + ".DOC"] = name;
    outputs[name + ".QZ5"] = name;
  }
  inputs["again/F1000.DOC"] = "first again";
  inputs["again/F1599.DOC"] = "last again";
  checkCases({
      {"the first output of 600",
       inputs,
       {},
       "\"$Q1TO5\" -q 'many/*' again/F1000.DOC",
       terminal,
       screen::sameOutput("many/F1000.DOC", "again/F1000.DOC", "F1000.QZ5") + aborted,
       1,
       outputs},
      {"the last output of 600",
       inputs,
       {},
       "\"$Q1TO5\" -q 'many/*' again/F1599.DOC",
       terminal,
       screen::sameOutput("many/F1599.DOC", "again/F1599.DOC", "F1599.QZ5") + aborted,
       1,
       outputs},
  });
}

// An output name that is a symbolic link to no file is refused, as cp
// refuses to write through one; a link to a file writes that file.
TEST(GuardedOutputs, DanglingLinks) {
  checkCases({
      {"to a missing file",
       {},
       {{"A.QZ5", "NEW.TXT"}},
       "\"$Q1TO5\" -q A.DOC",
       terminal,
       "Output file A.QZ5 is a symbolic link to no file.\r\n" + aborted,
       1,
       {}},
      {"into a missing directory, after a first output",
       {},
       {{"B.QZ5", "gone/B"}},
       "\"$Q1TO5\" A.DOC B.DOC",
       terminal,
       q1to5Banner + converting("A.DOC", "A.QZ5") + done +
           "Output file B.QZ5 is a symbolic link to no file.\r\n" + aborted,
       1,
       {{"A.QZ5", "doc-aA"}}},
      {"a link to an existing file writes it",
       {{"OTHER.TXT", "old"}},
       {{"A.QZ5", "OTHER.TXT"}},
       "\"$Q1TO5\" -q A.DOC",
       terminal,
       "",
       0,
       {{"OTHER.TXT", "doc-aA"}}},
      // What no run can know: the file is none of the run's when it is
      // written, and only becomes a document afterwards.
      {"another name of a file that is no input writes it, whatever it becomes later",
       {},
       {},
       "printf old > parked; ln parked A.QZ5; \"$Q1TO5\" -q A.DOC; s=$?; mv parked C.DOC; exit $s",
       terminal,
       "",
       0,
       {{"A.QZ5", "doc-aA"}, {"C.DOC", "doc-aA"}}},
  });
}

// The output name is swapped for a symbolic link at the last moment: after
// the run looked at it, before it creates it (a preloaded library does it
// as the output is opened). The file that is truncated is the one checked.
TEST(GuardedOutputs, NameSwappedBetweenTheCheckAndTheCreate) {
  if (withSanitizer) GTEST_SKIP() << "the sanitizer's own open() comes before a preloaded one";
  if (underEmulator())
    GTEST_SKIP() << "the shim is built for the emulated machine, the shell is not";
  const std::string swap = std::string("LD_PRELOAD='") + QZ_SWAP_SHIM_PATH + "' ";
  checkCases({
      {"for a link to a later input",
       {},
       {},
       swap + "QZ_SWAP_AT=A.QZ5 QZ_SWAP_NAME=A.QZ5 QZ_SWAP_TARGET=B.DOC \"$Q1TO5\" A.DOC B.DOC",
       terminal,
       q1to5Banner + converting("A.DOC", "A.QZ5") + "\r\n" + screen::sameFile("B.DOC", "A.QZ5") +
           aborted,
       1,
       {{"A.QZ5", "-> B.DOC"}}},
      {"an existing output swapped for a link to a later input",
       {{"A.QZ5", "old"}},
       {},
       swap + "QZ_SWAP_AT=A.QZ5 QZ_SWAP_NAME=A.QZ5 QZ_SWAP_TARGET=B.DOC \"$Q1TO5\" -q A.DOC B.DOC",
       terminal,
       screen::sameFile("B.DOC", "A.QZ5") + aborted,
       1,
       {{"A.QZ5", "-> B.DOC"}}},
      {"an existing output swapped for a dangling link",
       {{"A.QZ5", "old"}},
       {},
       swap + "QZ_SWAP_AT=A.QZ5 QZ_SWAP_NAME=A.QZ5 QZ_SWAP_TARGET=NEW \"$Q1TO5\" -q A.DOC",
       terminal,
       "Output file A.QZ5 is a symbolic link to no file.\r\n" + aborted,
       1,
       {{"A.QZ5", "-> NEW"}}},
      {"an existing output removed: a new one is made",
       {{"A.QZ5", "old"}},
       {},
       swap + "QZ_SWAP_AT=A.QZ5 QZ_SWAP_NAME=A.QZ5 QZ_SWAP_TARGET= \"$Q1TO5\" -q A.DOC",
       terminal,
       "",
       0,
       {{"A.QZ5", "doc-aA"}}},
      {"quietly",
       {},
       {},
       swap + "QZ_SWAP_AT=A.QZ5 QZ_SWAP_NAME=A.QZ5 QZ_SWAP_TARGET=B.DOC \"$Q1TO5\" -q A.DOC B.DOC",
       terminal,
       screen::sameFile("B.DOC", "A.QZ5") + aborted,
       1,
       {{"A.QZ5", "-> B.DOC"}}},
      {"for a link to an earlier output",
       {},
       {},
       swap + "QZ_SWAP_AT=B.QZ5 QZ_SWAP_NAME=B.QZ5 QZ_SWAP_TARGET=A.QZ5 \"$Q1TO5\" -q A.DOC B.DOC",
       terminal,
       screen::sameOutput("A.DOC", "B.DOC", "B.QZ5") + aborted,
       1,
       {{"A.QZ5", "doc-aA"}, {"B.QZ5", "-> A.QZ5"}}},
      {"for a dangling link",
       {},
       {},
       swap + "QZ_SWAP_AT=A.QZ5 QZ_SWAP_NAME=A.QZ5 QZ_SWAP_TARGET=NEW \"$Q1TO5\" -q A.DOC",
       terminal,
       "Output file A.QZ5 is a symbolic link to no file.\r\n" + aborted,
       1,
       {{"A.QZ5", "-> NEW"}}},
  });
}

// Too little memory for the run's copies of 100,000 arguments is a
// run-time error, however early, reported in the terminal's mode: 7000 KiB
// do not hold even the first copy, made before anything is written. (prlimit
// sets the limit for the program alone: the shell needs its memory to hand
// the arguments over.)
TEST(GuardedOutputs, OutOfMemoryIsARuntimeError) {
  if (withSanitizer)
    GTEST_SKIP() << "the sanitizer reserves more address space than ulimit -v allows";
  if (underEmulator())
    GTEST_SKIP() << QZ_EMULATOR " reserves more address space than the limit allows";
  checkCases({
      {"prlimit --as",
       {},
       {},
       "set -- $(seq 100000); prlimit --as=7168000 \"$Q1TO5\" \"$@\"",
       terminal,
       screen::runtimeError("008", "0003:0010"),
       8,
       {}},
  });
}

}  // namespace

// What is read is what the run knows: each input is opened first and looked
// at on its descriptor, and every later decision is made on the files the
// run holds. A preloaded library changes a name as an input is opened,
// after the search looked at every name. Each case destroys a
// document, converts another directory's file or hangs when the run
// trusts what the search saw.
TEST(GuardedOutputs, WhatIsReadIsWhatIsKnown) {
  if (withSanitizer) GTEST_SKIP() << "the sanitizer's own open() comes before a preloaded one";
  if (underEmulator())
    GTEST_SKIP() << "the shim is built for the emulated machine, the shell is not";
  const std::string swap =
      std::string("LD_PRELOAD='") + QZ_SWAP_SHIM_PATH + "' QZ_SWAP_ON=read QZ_SWAP_AT=";
  checkCases({
      {"an input saved anew after the search, its output a link to it",
       {},
       {{"B.QZ5", "B.DOC"}},
       swap + "A.DOC QZ_SWAP_NAME=B.DOC QZ_SWAP_KIND=file QZ_SWAP_TARGET=NEW \"$Q1TO5\" -q A.DOC "
              "B.DOC",
       terminal,
       screen::sameFile("B.DOC", "B.QZ5") + aborted,
       1,
       {{"A.QZ5", "doc-aA"}, {"B.DOC", "NEW"}}},
      {"an input still to come saved anew, an earlier output a link to it",
       {{"C.DOC", "doc-c\x80"}},
       {{"B.QZ5", "C.DOC"}},
       swap + "A.DOC QZ_SWAP_NAME=C.DOC QZ_SWAP_KIND=file QZ_SWAP_TARGET=NEW \"$Q1TO5\" -q A.DOC "
              "B.DOC "
              "C.DOC",
       terminal,
       screen::sameFile("C.DOC", "B.QZ5") + aborted,
       1,
       {{"A.QZ5", "doc-aA"}, {"C.DOC", "NEW"}}},
      {"an input converted before saved anew, a later output a link to it",
       {},
       {{"B.QZ5", "A.DOC"}},
       swap + "B.DOC QZ_SWAP_NAME=A.DOC QZ_SWAP_KIND=file QZ_SWAP_TARGET=NEW \"$Q1TO5\" -q A.DOC "
              "B.DOC",
       terminal,
       screen::sameFile("A.DOC", "B.QZ5") + aborted,
       1,
       {{"A.QZ5", "doc-aA"}, {"A.DOC", "NEW"}}},
      {"-k takes the date of the file read, whatever its name leads to by then",
       {},
       {},
       "touch -d '2001-01-01 00:00 UTC' A.DOC; " + swap +
           "A.QZ5 QZ_SWAP_ON=write QZ_SWAP_NAME=A.DOC QZ_SWAP_KIND=file QZ_SWAP_TARGET=NEW "
           "\"$Q1TO5\" -qk A.DOC; s=$?; stat -c %Y A.QZ5 > date; exit $s",
       terminal,
       "",
       0,
       {{"A.QZ5", "doc-aA"}, {"A.DOC", "NEW"}, {"date", "978307200\n"}}},
      {"an input that became a FIFO is skipped, without waiting for a writer",
       {},
       {},
       swap +
           "A.DOC QZ_SWAP_NAME=B.DOC QZ_SWAP_KIND=fifo QZ_SWAP_TARGET=x \"$Q1TO5\" -q A.DOC B.DOC; "
           "s=$?; rm B.DOC; echo back > B.DOC; exit $s",
       terminal,
       "",
       0,
       {{"A.QZ5", "doc-aA"}, {"B.DOC", "back\n"}}},
      {"a searched directory swapped for a link: its input comes from the one searched",
       {{"d/C.DOC", "d-c\x80"}, {"e/C.DOC", "e-c\x81"}},
       {},
       swap + "A.DOC QZ_SWAP_NAME=d QZ_SWAP_KIND=directory QZ_SWAP_TARGET=e \"$Q1TO5\" -q A.DOC "
              "d/C.DOC; "
              "s=$?; rm d; mv d.old d; exit $s",
       terminal,
       "",
       0,
       {{"A.QZ5", "doc-aA"}, {"C.QZ5", "d-cA"}}},
  });
}

// The filter's standard streams are read and written once; a current
// directory that is gone is a path not found; a directory deeper than the
// system takes in one path converts, and so do more directories than the
// process may hold open.
TEST(GuardedOutputs, StreamsRemovedAndDeepDirectories) {
  checkCases({
      {"a second \"-\" would add to standard output: refused",
       {},
       {},
       "\"$Q1TO5\" - - < A.DOC > out",
       terminal,
       "Input files standard input and standard input have the same output file standard "
       "output.\r\n" +
           aborted,
       1,
       {{"out", "doc-aA"}}},
      {"an output in a removed current directory",
       {},
       {},
       "top=$PWD; mkdir gone; cd gone; rmdir \"$top/gone\"; \"$Q1TO5\" -q \"$top/A.DOC\"",
       terminal,
       screen::runtimeError("003", "0001:0020"),
       3,
       {}},
      {"more directories than open files: each is opened again at its turn",
       {},
       {},
       // The limit leaves the sanitizers room for a pipe of their own.
       "for i in $(seq 20); do mkdir d$i; printf 'x\\200' > d$i/X$i.DOC; done; "
       "(ulimit -n 16; exec \"$Q1TO5\" -q d*/X*.DOC); s=$?; cat X*.QZ5 > all; rm -r X*.QZ5 d*; "
       "exit $s",
       terminal,
       "",
       0,
       {{"all", "xAxAxAxAxAxAxAxAxAxAxAxAxAxAxAxAxAxAxAxA"}}},
      {"a document 4,400 bytes deep",
       {},
       {},
       "top=$PWD; n=$(printf '%099d' 0); p=.; for i in $(seq 44); do mkdir \"$n\" && cd \"$n\"; "
       "p=$p/$n; done; printf 'deep\\200' > A.DOC; cd \"$top\"; \"$Q1TO5\" -q \"$p/A.DOC\"; "
       "s=$?; rm -rf \"$n\"; exit $s",
       terminal,
       "",
       0,
       {{"A.QZ5", "deepA"}}},
  });
}

}  // namespace qz
