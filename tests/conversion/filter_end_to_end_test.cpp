// The filter of the real programs on a pseudo-terminal: a PATTERN of "-"
// converts standard input to standard output, from a pipe, from the
// terminal, through a signal that comes while it waits, and into a reader
// that goes away or a device that is full.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/end_to_end_run.h"
#include "support/pty_driver.h"
#include "support/scratch_directory.h"
#include "support/test_support.h"

namespace qz {

namespace {

// Each program's filter among the same inputs (runcase::inputs), which it
// leaves alone: the bytes it writes, the screen and the status.
TEST(EndToEnd, TheFilter) {
  using runcase::run;
  runcase::check({
      run("filter, Q1TO5", Q1TO5_PATH, {"-"})
          .reading("a\x80\x1A"
                   "after")
          .writes("aA"),
      run("filter, Q5TO1", Q5TO1_PATH, {"-k", "-"}).reading("~\xE0\xF0").writes("\x80<>"),
      run("filter, QZTOVP, which does not prompt", QZTOVP_PATH, {"-"})
          .reading("a\x80\xFF")
          .writes("a<065><255>"),
      run("filter with nothing to read", QZTOVP_PATH, {"-"}).reading("").writes("\x1A"),
      run("filter to a full device: the report on standard error", Q1TO5_PATH, {"-"})
          .reading("a")
          .writingTo(pty::Output::full)
          .shows(screen::runtimeError("101", "0001:0060"))
          .endsWith(101),
  });
}

// A signal that interrupts a wait for data or for a writer is no failure:
// the call is made again. A break ends the run once the data is converted
// (a filter's console has nothing to write before), a stop and a
// continuation change nothing. The filter's reports go to `out` with its
// data. Without the retry each case ends with "Runtime error 162".
TEST(EndToEnd, InterruptedWaitsAreTakenUpAgain) {
  const std::string waitsOnAPipe = testScript("conversion/scenarios/filter_waits_on_a_pipe.sh");
  const std::string writesIntoAFullPipe =
      testScript("conversion/scenarios/filter_writes_into_a_full_pipe.sh");
  const std::string big(1 << 20, 'A');
  struct Case {
    const char* what;
    std::vector<std::string> script;  // a scenario script and its arguments after the program
    std::string screen;
    std::string status;  // as the shell tells it
    std::map<std::string, std::string> files;
    bool underBash = true;
  } cases[] = {
      {"a break while the filter waits on a pipe",
       {waitsOnAPipe, "break"},
       screen::breakShown,
       "status 255\n",
       {{"out", "ABA"}}},
      {"a stop and a continuation while the filter waits on a pipe",
       {waitsOnAPipe, "stop"},
       "",
       "",
       {{"out", "ABA"}}},
      // Not under bash: a non-interactive bash with job control sometimes
      // stops running its script for good when the stop of its job and the
      // end of another child of its meet, the job left stopped.
      {"two stops and continuations while the filter waits to write into a full pipe",
       {writesIntoAFullPipe},
       "",
       "",
       {{"out", big}, {"err", ""}},
       false},
  };
  for (const char* shell : {"/bin/bash", "/bin/dash"}) {
    for (const Case& c : cases) {
      if (!c.underBash && std::string(shell) == "/bin/bash") continue;
      SCOPED_TRACE(std::string(shell) + ": " + c.what);
      ScratchDirectory scratch;
      scratch.write("B.DOC", "b");
      scratch.write("BIG.DOC", big);
      std::vector<std::string> arguments{c.script[0], Q1TO5_PATH};
      arguments.insert(arguments.end(), c.script.begin() + 1, c.script.end());
      const pty::Result result = runUnderShell(scratch, shell, arguments);
      EXPECT_EQ(result.terminal, c.screen);
      EXPECT_EQ(result.standardOutput, c.status);
      for (const auto& [name, contents] : c.files) EXPECT_EQ(scratch.read(name), contents) << name;
    }
  }
}

// A reader that goes away fails the write, which is reported; the program
// is not ended by SIGPIPE, from bash or dash, when its output is a pipe or
// a FIFO that the reader closes.
TEST(EndToEnd, AReaderThatGoesAwayFailsTheWrite) {
  struct Case {
    const char* what;
    std::string script;
    std::string screen;
    std::map<std::string, std::string> files;
  } cases[] = {
      {"a filter into head",
       "\"$Q1TO5\" - < BIG.DOC 2> err | head -c1 > first; echo \"status $?\"",
       "status 0\r\n",
       {{"err", screen::runtimeError("162", "0001:0040")}}},
      {"a conversion into a FIFO that head reads",
       "mkfifo BIG.QZ5; head -c1 BIG.QZ5 > first & reader=$!; blocked $reader S; "
       "\"$Q1TO5\" -q BIG.DOC > err; echo \"status $?\"; wait; rm BIG.QZ5",
       "status 162\r\n",
       {{"err", screen::runtimeError("162", "0001:0040")}}},
  };
  for (const char* shell : {"/bin/bash", "/bin/dash"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(shell) + ": " + c.what);
      ScratchDirectory scratch;
      scratch.write("BIG.DOC", std::string(4 << 20, 'x'));
      const pty::Result result = runScript(scratch, shell, c.script, pty::Output::terminal);
      EXPECT_EQ(result.terminal, c.screen);
      EXPECT_EQ(scratch.read("first"), "x");
      for (const auto& [name, contents] : c.files) EXPECT_EQ(scratch.read(name), contents) << name;
    }
  }
}

// A filter reading the terminal ends at the first Ctrl-D on an empty line,
// as cat does: the empty input converts to the one byte 0x1A.
TEST(EndToEnd, AFilterOnTheTerminalEndsAtOneCtrlD) {
  ScratchDirectory scratch;
  for (const std::string& typed : {keys::ctrlD, "AB" + keys::enter + keys::ctrlD}) {
    SCOPED_TRACE(typed);
    pty::Request request;
    request.executable = Q1TO5_PATH;
    request.arguments = {"-"};
    request.workingDirectory = scratch.path();
    request.trigger = pty::Trigger{"", typed};
    request.killAfterSeconds = 10;
    const pty::Result result = pty::run(request);
    EXPECT_EQ(result.setupError, "");
    EXPECT_FALSE(result.killedAsHung) << "a second Ctrl-D was waited for";
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardOutput, typed == keys::ctrlD ? "\x1A" : "AB\n");
  }
}

}  // namespace

}  // namespace qz
