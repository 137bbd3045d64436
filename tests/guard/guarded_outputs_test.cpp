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
#include <utility>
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

// A case, named field by field: ShellCase{"what"}.runs(...).shows(...)...
struct ShellCase {
  const char* what;
  std::map<std::string, std::string> extraFiles{};  // beside the documents
  std::map<std::string, std::string> links{};       // name -> target of a symbolic link
  // For bash -c; "$Q1TO5", "$Q5TO1" and "$QZTOVP" name the programs,
  // "$FAULT_RUN" the runs with faults injected (qz_fault_run).
  std::string command{};
  pty::Console console = pty::Console::terminal;
  std::string screen{};
  int status = 0;
  // Every regular file afterwards, beside the documents, which must be
  // unchanged unless named here.
  std::map<std::string, std::string> filesAfter{};

  ShellCase& withFiles(std::map<std::string, std::string> files) {
    extraFiles = std::move(files);
    return *this;
  }
  ShellCase& withLinks(std::map<std::string, std::string> namesAndTargets) {
    links = std::move(namesAndTargets);
    return *this;
  }
  ShellCase& runs(std::string bashCommand) {
    command = std::move(bashCommand);
    return *this;
  }
  ShellCase& withConsole(pty::Console kind) {
    console = kind;
    return *this;
  }
  ShellCase& shows(std::string shown) {
    screen = std::move(shown);
    return *this;
  }
  ShellCase& exits(int exitStatus) {
    status = exitStatus;
    return *this;
  }
  ShellCase& leaves(std::map<std::string, std::string> files) {
    filesAfter = std::move(files);
    return *this;
  }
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
      ShellCase{"standard input is the output of a named input"}
          .withFiles({{"A.QZ5", "PRECIOUS\r\n"}})
          .runs("\"$Q1TO5\" -q A.DOC - < A.QZ5 > out")
          .shows(screen::sameFile("standard input", "A.QZ5") + aborted)
          .exits(1)
          .leaves({{"out", ""}}),
      ShellCase{"standard output appends to standard input"}
          .runs("\"$Q1TO5\" - < A.DOC >> A.DOC")
          .shows(screen::sameFile("standard input", "standard output") + aborted)
          .exits(1),
      ShellCase{"standard output is a named input"}
          .runs("\"$Q1TO5\" - B.DOC < A.DOC >> B.DOC")
          .shows(screen::sameFile("B.DOC", "standard output") + aborted)
          .exits(1),
      ShellCase{"standard output is the output of a later input"}
          .runs("\"$Q1TO5\" - A.DOC < B.DOC > A.QZ5")
          .shows(screen::sameOutput("standard input", "A.DOC", "A.QZ5") + aborted)
          .exits(1)
          .leaves({{"A.QZ5", "doc-bA"}}),
      ShellCase{"standard output is the output of an earlier input: the inputs in the order given"}
          .runs("\"$Q1TO5\" A.DOC - < B.DOC > A.QZ5")
          .shows(screen::sameOutput("A.DOC", "standard input", "A.QZ5") + aborted)
          .exits(1)
          .leaves({{"A.QZ5", ""}}),
      ShellCase{"a filter between two other files converts"}
          .runs("\"$Q1TO5\" -q A.DOC - B.DOC < A.BAK > out")
          .shows("")
          .exits(0)
          .leaves({{"A.QZ5", "doc-aA"}, {"B.QZ5", "doc-bA"}, {"out", "bak-a\x80"}}),
  });
}

// Another run holds a file of the run: flock(1) holds it, with an
// exclusive lock as a run writing it does or a shared one as a run reading
// it does, while the program runs. The run refuses before it changes
// anything; every program alike.
TEST(GuardedOutputs, FilesThatAnotherRunHolds) {
  std::vector<ShellCase> cases = {
      ShellCase{"the output, being written: the refusal ends the progress line"}
          .withFiles({{"A.QZ5", "THEIRS"}})
          .runs("flock A.QZ5 \"$Q1TO5\" A.DOC")
          .shows(q1to5Banner + screen::converting("A.DOC", "A.QZ5") + "\r\n" +
                 screen::outputBeingWritten("A.QZ5") + aborted)
          .exits(1)
          .leaves({{"A.QZ5", "THEIRS"}}),
      ShellCase{"a later input, being written: the outputs before it stay"}
          .runs("flock B.DOC \"$Q1TO5\" A.DOC B.DOC")
          .shows(q1to5Banner + converting("A.DOC", "A.QZ5") + done +
                 screen::inputBeingWritten("B.DOC") + aborted)
          .exits(1)
          .leaves({{"A.QZ5", "doc-aA"}}),
      ShellCase{"the input, read by another run too: both read it"}
          .withFiles({{"A.QZ5", "THEIRS"}})
          .runs("flock -s A.DOC \"$Q1TO5\" -q A.DOC")
          .shows("")
          .exits(0)
          .leaves({{"A.QZ5", "doc-aA"}}),
      // The names as every message shows them: a control character is "?".
      ShellCase{"an output whose name holds an escape"}
          .withFiles({{"E\x1Bx.DOC", "e"}, {"E\x1Bx.QZ5", "THEIRS"}})
          .runs("flock $'E\\033x.QZ5' \"$Q1TO5\" -q $'E\\033x.DOC'")
          .shows(screen::outputBeingWritten("E?x.QZ5") + aborted)
          .exits(1),
      ShellCase{"an input whose name holds an escape"}
          .withFiles({{"E\x1Bx.DOC", "e"}})
          .runs("flock $'E\\033x.DOC' \"$Q1TO5\" -q $'E\\033x.DOC'")
          .shows(screen::inputBeingWritten("E?x.DOC") + aborted)
          .exits(1),
      // What the run does not hold: the filter's standard streams (the
      // shell opened them, and cut a ">" output, before the program ran) and
      // a device.
      ShellCase{"the filter's standard streams, each held by another"}
          .withFiles({{"out", "THEIRS"}})
          .runs("flock A.DOC flock out \"$Q1TO5\" - < A.DOC > out")
          .shows("")
          .exits(0)
          .leaves({{"out", "doc-aA"}}),
      ShellCase{"an output that is a device held by another"}
          .withLinks({{"A.QZ5", "/dev/null"}})
          .runs("flock -s /dev/null \"$Q1TO5\" -q A.DOC")
          .shows("")
          .exits(0),
      // A file system without locks: the lock fails (ENOLCK, EOPNOTSUPP,
      // EINVAL), and the run goes on as if it held the file, even one that
      // another holds. The run locks each input, then its output.
      ShellCase{"no lock for the input"}
          .runs("flock A.DOC \"$FAULT_RUN\" q1to5 lock:1:" + std::to_string(ENOLCK) +
                " -- -q A.DOC")
          .shows("")
          .exits(0)
          .leaves({{"A.QZ5", "doc-aA"}}),
      ShellCase{"no lock for the output"}
          .withFiles({{"A.QZ5", "THEIRS"}})
          .runs("flock A.QZ5 \"$FAULT_RUN\" q1to5 lock:2:" + std::to_string(EOPNOTSUPP) +
                " -- -q A.DOC")
          .shows("")
          .exits(0)
          .leaves({{"A.QZ5", "doc-aA"}}),
      ShellCase{"no lock for the second output, QZTOVP"}
          .withFiles({{"A.TXT", "THEIRS"}})
          .runs("flock -s A.TXT \"$FAULT_RUN\" qztovp lock:4:" + std::to_string(EINVAL) +
                " -- -q B.DOC A.BAK")
          .shows("")
          .exits(0)
          .leaves({{"B.TXT", "doc-b<065>"}, {"A.TXT", "bak-a<128>"}}),
  };
  // Each program, each file, each holder.
  const struct {
    const char* variable;
    const char* extension;
  } programs[] = {{"Q1TO5", ".QZ5"}, {"Q5TO1", ".QZ1"}, {"QZTOVP", ".TXT"}};
  for (const auto& program : programs) {
    const std::string output = std::string("A") + program.extension;
    const std::string run = "\"$" + std::string(program.variable) + "\" -q A.DOC";
    cases.push_back(ShellCase{"the output, being written"}
                        .withFiles({{output, "THEIRS"}})
                        .runs("flock " + output + " " + run)
                        .shows(screen::outputBeingWritten(output) + aborted)
                        .exits(1));
    cases.push_back(ShellCase{"the output, being read"}
                        .withFiles({{output, "THEIRS"}})
                        .runs("flock -s " + output + " " + run)
                        .shows(screen::outputBeingRead(output) + aborted)
                        .exits(1));
    cases.push_back(ShellCase{"the input, being written: no output made"}
                        .runs("flock A.DOC " + run)
                        .shows(screen::inputBeingWritten("A.DOC") + aborted)
                        .exits(1));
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
      ShellCase{"the second run is refused, the first converts all of its input"}
          .withFiles({{"A.QZ5", document}})
          .runs("bash '" QZ_TESTS_DIR "/guard/scenarios/second_run_meets_a_reader.sh' \"$Q5TO1\" "
                "\"$Q1TO5\"")
          .shows(screen::outputBeingRead("A.QZ5") + aborted + "second 1\r\nfirst 0\r\n")
          .exits(0)
          .leaves({{"first-byte", "q"}, {"rest", document.substr(1)}}),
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
  const std::size_t told = takeOut(screen, screen::outputBeingWritten("A.QZ5")) +
                           takeOut(screen, screen::outputBeingWritten("B.QZ5"));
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
      ShellCase{"a document opened read-write as standard input, error output closed"}
          .withFiles({{"RW.DOC", std::string(200000, 'r')}})
          .runs("\"$Q1TO5\" - 0<>RW.DOC >/dev/full 2>&-")
          .withConsole(noTerminal)
          .shows("")
          .exits(101),
      ShellCase{"the same on a terminal"}
          .withFiles({{"RW.DOC", std::string(200000, 'r')}})
          .runs("\"$Q1TO5\" - 0<>RW.DOC >/dev/full 2>&-")
          .shows("")
          .exits(101),
      ShellCase{"standard output closed: the filter fails with an invalid handle"}
          .runs("\"$Q1TO5\" - < A.DOC >&-")
          .shows(screen::runtimeError("006", "0001:0020"))
          .exits(6),
      ShellCase{"standard input closed: the keyboard is not read"}
          .runs("\"$Q1TO5\" - <&- > out")
          .shows(screen::runtimeError("006", "0001:0010"))
          .exits(6)
          .leaves({{"out", ""}}),
      ShellCase{"--help to a closed output fails as to a full one"}
          .runs("\"$Q1TO5\" --help >&-")
          .shows("q1to5: write error on standard output\r\n")
          .exits(1),
      ShellCase{"--version likewise"}
          .runs("\"$QZTOVP\" --version >&-")
          .shows("qztovp: write error on standard output\r\n")
          .exits(1),
      ShellCase{"a run with error output closed"}
          .runs("\"$Q1TO5\" A.DOC 2>&-")
          .shows(q1to5Banner + converting("A.DOC", "A.QZ5") + done + screen::endLine("Q1TO5"))
          .exits(0)
          .leaves({{"A.QZ5", "doc-aA"}}),
      ShellCase{"a run without terminal, error output closed, standard input closed"}
          .runs("\"$Q1TO5\" A.DOC 2>&- <&-")
          .withConsole(noTerminal)
          .shows("")
          .exits(0)
          .leaves({{"A.QZ5", "doc-aA"}}),
  });
}

// In a run with "-" standard output carries data only: every report goes to
// standard error, whichever file it is about.
TEST(GuardedOutputs, ReportsOfAFilterRunGoToStandardError) {
  checkCases({
      ShellCase{"an unwritable output of a named input"}
          .withFiles({{"A.QZ5/kept", "k"}})
          .runs("\"$Q1TO5\" A.DOC - < B.DOC > Y.QZ5")
          .shows(screen::runtimeError("005", "0001:0020"))
          .exits(5)
          .leaves({{"Y.QZ5", ""}}),
      ShellCase{"the same, without a terminal"}
          .withFiles({{"A.QZ5/kept", "k"}})
          .runs("\"$Q1TO5\" A.DOC - < B.DOC > Y.QZ5")
          .withConsole(noTerminal)
          .shows(screen::runtimeError("005", "0001:0020"))
          .exits(5)
          .leaves({{"Y.QZ5", ""}}),
  });
}

// Several inputs that lead to one output: the first conversion stays and
// the run stops at the second, by identity (a hard link counts).
TEST(GuardedOutputs, AnOutputIsMadeOnce) {
  checkCases({
      ShellCase{"in one pattern"}
          .runs("\"$Q1TO5\" 'A.*'")
          .shows(q1to5Banner + converting("A.BAK", "A.QZ5") + done +
                 screen::sameOutput("A.BAK", "A.DOC", "A.QZ5") + aborted)
          .exits(1)
          .leaves({{"A.QZ5", "bak-a\x80"}}),
      ShellCase{"across patterns"}
          .runs("\"$Q1TO5\" par/BIG.DOC b/BIG.DOC")
          .shows(q1to5Banner + converting("par/BIG.DOC", "BIG.QZ5") + done +
                 screen::sameOutput("par/BIG.DOC", "b/BIG.DOC", "BIG.QZ5") + aborted)
          .exits(1)
          .leaves({{"BIG.QZ5", "par-bigA"}}),
      ShellCase{"another name of the output"}
          .withFiles({{"A.QZ5", "old"}})
          .runs("ln A.QZ5 B.QZ5; \"$Q1TO5\" -q A.DOC B.DOC")
          .shows(screen::sameOutput("A.DOC", "B.DOC", "B.QZ5") + aborted)
          .exits(1)
          .leaves({{"A.QZ5", "doc-aA"}, {"B.QZ5", "doc-aA"}}),
      ShellCase{"after an output that is no regular file"}
          .withFiles({{"B.QZ5", "old"}, {"C.DOC", "doc-c"}})
          .withLinks({{"A.QZ5", "/dev/null"}})
          .runs("ln B.QZ5 C.QZ5; \"$Q1TO5\" -q A.DOC B.DOC C.DOC")
          .shows(screen::sameOutput("B.DOC", "C.DOC", "C.QZ5") + aborted)
          .exits(1)
          .leaves({{"B.QZ5", "doc-bA"}, {"C.QZ5", "doc-bA"}}),
      ShellCase{"QZTOVP, whose outputs have another extension"}
          .withFiles({{"A.QZ5", "qz5\x80"}})
          .runs("\"$QZTOVP\" -q 'A.*'")
          .shows(screen::sameOutput("A.BAK", "A.DOC", "A.TXT") + aborted)
          .exits(1)
          .leaves({{"A.TXT", "bak-a<128>"}}),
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
      ShellCase{"the first output of 600"}
          .withFiles(inputs)
          .runs("\"$Q1TO5\" -q 'many/*' again/F1000.DOC")
          .shows(screen::sameOutput("many/F1000.DOC", "again/F1000.DOC", "F1000.QZ5") + aborted)
          .exits(1)
          .leaves(outputs),
      ShellCase{"the last output of 600"}
          .withFiles(inputs)
          .runs("\"$Q1TO5\" -q 'many/*' again/F1599.DOC")
          .shows(screen::sameOutput("many/F1599.DOC", "again/F1599.DOC", "F1599.QZ5") + aborted)
          .exits(1)
          .leaves(outputs),
  });
}

// An output name that is a symbolic link to no file is refused, as cp
// refuses to write through one; a link to a file writes that file.
TEST(GuardedOutputs, DanglingLinks) {
  checkCases({
      ShellCase{"to a missing file"}
          .withLinks({{"A.QZ5", "NEW.TXT"}})
          .runs("\"$Q1TO5\" -q A.DOC")
          .shows(screen::danglingOutput("A.QZ5") + aborted)
          .exits(1),
      ShellCase{"into a missing directory, after a first output"}
          .withLinks({{"B.QZ5", "gone/B"}})
          .runs("\"$Q1TO5\" A.DOC B.DOC")
          .shows(q1to5Banner + converting("A.DOC", "A.QZ5") + done +
                 screen::danglingOutput("B.QZ5") + aborted)
          .exits(1)
          .leaves({{"A.QZ5", "doc-aA"}}),
      ShellCase{"a link to an existing file writes it"}
          .withFiles({{"OTHER.TXT", "old"}})
          .withLinks({{"A.QZ5", "OTHER.TXT"}})
          .runs("\"$Q1TO5\" -q A.DOC")
          .shows("")
          .exits(0)
          .leaves({{"OTHER.TXT", "doc-aA"}}),
      // What no run can know: the file is none of the run's when it is
      // written, and only becomes a document afterwards.
      ShellCase{"another name of a file that is no input writes it, whatever it becomes later"}
          .runs("printf old > parked; ln parked A.QZ5; \"$Q1TO5\" -q A.DOC; s=$?; mv parked C.DOC; "
                "exit $s")
          .shows("")
          .exits(0)
          .leaves({{"A.QZ5", "doc-aA"}, {"C.DOC", "doc-aA"}}),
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
      ShellCase{"for a link to a later input"}
          .runs(swap +
                "QZ_SWAP_AT=A.QZ5 QZ_SWAP_NAME=A.QZ5 QZ_SWAP_TARGET=B.DOC \"$Q1TO5\" A.DOC B.DOC")
          .shows(q1to5Banner + converting("A.DOC", "A.QZ5") + "\r\n" +
                 screen::sameFile("B.DOC", "A.QZ5") + aborted)
          .exits(1)
          .leaves({{"A.QZ5", "-> B.DOC"}}),
      ShellCase{"an existing output swapped for a link to a later input"}
          .withFiles({{"A.QZ5", "old"}})
          .runs(
              swap +
              "QZ_SWAP_AT=A.QZ5 QZ_SWAP_NAME=A.QZ5 QZ_SWAP_TARGET=B.DOC \"$Q1TO5\" -q A.DOC B.DOC")
          .shows(screen::sameFile("B.DOC", "A.QZ5") + aborted)
          .exits(1)
          .leaves({{"A.QZ5", "-> B.DOC"}}),
      ShellCase{"an existing output swapped for a dangling link"}
          .withFiles({{"A.QZ5", "old"}})
          .runs(swap + "QZ_SWAP_AT=A.QZ5 QZ_SWAP_NAME=A.QZ5 QZ_SWAP_TARGET=NEW \"$Q1TO5\" -q A.DOC")
          .shows(screen::danglingOutput("A.QZ5") + aborted)
          .exits(1)
          .leaves({{"A.QZ5", "-> NEW"}}),
      ShellCase{"an existing output removed: a new one is made"}
          .withFiles({{"A.QZ5", "old"}})
          .runs(swap + "QZ_SWAP_AT=A.QZ5 QZ_SWAP_NAME=A.QZ5 QZ_SWAP_TARGET= \"$Q1TO5\" -q A.DOC")
          .shows("")
          .exits(0)
          .leaves({{"A.QZ5", "doc-aA"}}),
      ShellCase{"quietly"}
          .runs(
              swap +
              "QZ_SWAP_AT=A.QZ5 QZ_SWAP_NAME=A.QZ5 QZ_SWAP_TARGET=B.DOC \"$Q1TO5\" -q A.DOC B.DOC")
          .shows(screen::sameFile("B.DOC", "A.QZ5") + aborted)
          .exits(1)
          .leaves({{"A.QZ5", "-> B.DOC"}}),
      ShellCase{"for a link to an earlier output"}
          .runs(
              swap +
              "QZ_SWAP_AT=B.QZ5 QZ_SWAP_NAME=B.QZ5 QZ_SWAP_TARGET=A.QZ5 \"$Q1TO5\" -q A.DOC B.DOC")
          .shows(screen::sameOutput("A.DOC", "B.DOC", "B.QZ5") + aborted)
          .exits(1)
          .leaves({{"A.QZ5", "doc-aA"}, {"B.QZ5", "-> A.QZ5"}}),
      ShellCase{"for a dangling link"}
          .runs(swap + "QZ_SWAP_AT=A.QZ5 QZ_SWAP_NAME=A.QZ5 QZ_SWAP_TARGET=NEW \"$Q1TO5\" -q A.DOC")
          .shows(screen::danglingOutput("A.QZ5") + aborted)
          .exits(1)
          .leaves({{"A.QZ5", "-> NEW"}}),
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
      ShellCase{"prlimit --as"}
          .runs("set -- $(seq 100000); prlimit --as=7168000 \"$Q1TO5\" \"$@\"")
          .shows(screen::runtimeError("008", "0003:0010"))
          .exits(8),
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
      ShellCase{"an input saved anew after the search, its output a link to it"}
          .withLinks({{"B.QZ5", "B.DOC"}})
          .runs(swap + "A.DOC QZ_SWAP_NAME=B.DOC QZ_SWAP_KIND=file QZ_SWAP_TARGET=NEW \"$Q1TO5\" "
                       "-q A.DOC B.DOC")
          .shows(screen::sameFile("B.DOC", "B.QZ5") + aborted)
          .exits(1)
          .leaves({{"A.QZ5", "doc-aA"}, {"B.DOC", "NEW"}}),
      ShellCase{"an input still to come saved anew, an earlier output a link to it"}
          .withFiles({{"C.DOC", "doc-c\x80"}})
          .withLinks({{"B.QZ5", "C.DOC"}})
          .runs(swap + "A.DOC QZ_SWAP_NAME=C.DOC QZ_SWAP_KIND=file QZ_SWAP_TARGET=NEW \"$Q1TO5\" "
                       "-q A.DOC B.DOC C.DOC")
          .shows(screen::sameFile("C.DOC", "B.QZ5") + aborted)
          .exits(1)
          .leaves({{"A.QZ5", "doc-aA"}, {"C.DOC", "NEW"}}),
      ShellCase{"an input converted before saved anew, a later output a link to it"}
          .withLinks({{"B.QZ5", "A.DOC"}})
          .runs(swap + "B.DOC QZ_SWAP_NAME=A.DOC QZ_SWAP_KIND=file QZ_SWAP_TARGET=NEW \"$Q1TO5\" "
                       "-q A.DOC B.DOC")
          .shows(screen::sameFile("A.DOC", "B.QZ5") + aborted)
          .exits(1)
          .leaves({{"A.QZ5", "doc-aA"}, {"A.DOC", "NEW"}}),
      ShellCase{"-k takes the date of the file read, whatever its name leads to by then"}
          .runs("touch -d '2001-01-01 00:00 UTC' A.DOC; " + swap +
                "A.QZ5 QZ_SWAP_ON=write QZ_SWAP_NAME=A.DOC QZ_SWAP_KIND=file QZ_SWAP_TARGET=NEW "
                "\"$Q1TO5\" -qk A.DOC; s=$?; stat -c %Y A.QZ5 > date; exit $s")
          .shows("")
          .exits(0)
          .leaves({{"A.QZ5", "doc-aA"}, {"A.DOC", "NEW"}, {"date", "978307200\n"}}),
      ShellCase{"an input that became a FIFO is skipped, without waiting for a writer"}
          .runs(swap + "A.DOC QZ_SWAP_NAME=B.DOC QZ_SWAP_KIND=fifo QZ_SWAP_TARGET=x \"$Q1TO5\" -q "
                       "A.DOC B.DOC; s=$?; rm B.DOC; echo back > B.DOC; exit $s")
          .shows("")
          .exits(0)
          .leaves({{"A.QZ5", "doc-aA"}, {"B.DOC", "back\n"}}),
      ShellCase{"a searched directory swapped for a link: its input comes from the one searched"}
          .withFiles({{"d/C.DOC", "d-c\x80"}, {"e/C.DOC", "e-c\x81"}})
          .runs(swap + "A.DOC QZ_SWAP_NAME=d QZ_SWAP_KIND=directory QZ_SWAP_TARGET=e \"$Q1TO5\" -q "
                       "A.DOC d/C.DOC; s=$?; rm d; mv d.old d; exit $s")
          .shows("")
          .exits(0)
          .leaves({{"A.QZ5", "doc-aA"}, {"C.QZ5", "d-cA"}}),
  });
}

// The filter's standard streams are read and written once; a current
// directory that is gone is a path not found; a directory deeper than the
// system takes in one path converts, and so do more directories than the
// process may hold open.
TEST(GuardedOutputs, StreamsRemovedAndDeepDirectories) {
  checkCases({
      ShellCase{"a second \"-\" would add to standard output: refused"}
          .runs("\"$Q1TO5\" - - < A.DOC > out")
          .shows(screen::sameOutput("standard input", "standard input", "standard output") +
                 aborted)
          .exits(1)
          .leaves({{"out", "doc-aA"}}),
      ShellCase{"an output in a removed current directory"}
          .runs("top=$PWD; mkdir gone; cd gone; rmdir \"$top/gone\"; \"$Q1TO5\" -q \"$top/A.DOC\"")
          .shows(screen::runtimeError("003", "0001:0020"))
          .exits(3),
      ShellCase{"more directories than open files: each is opened again at its turn"}
          // The limit leaves the sanitizers room for a pipe of their own.
          .runs(
              "for i in $(seq 20); do mkdir d$i; printf 'x\\200' > d$i/X$i.DOC; done; (ulimit -n "
              "16; exec \"$Q1TO5\" -q d*/X*.DOC); s=$?; cat X*.QZ5 > all; rm -r X*.QZ5 d*; exit $s")
          .shows("")
          .exits(0)
          .leaves({{"all", "xAxAxAxAxAxAxAxAxAxAxAxAxAxAxAxAxAxAxAxA"}}),
      ShellCase{"a document 4,400 bytes deep"}
          .runs("top=$PWD; n=$(printf '%099d' 0); p=.; for i in $(seq 44); do mkdir \"$n\" && cd "
                "\"$n\"; p=$p/$n; done; printf 'deep\\200' > A.DOC; cd \"$top\"; \"$Q1TO5\" -q "
                "\"$p/A.DOC\"; s=$?; rm -rf \"$n\"; exit $s")
          .shows("")
          .exits(0)
          .leaves({{"A.QZ5", "deepA"}}),
  });
}

}  // namespace qz
