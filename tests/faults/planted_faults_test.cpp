// Faults that once slipped through the rest of the suite, each pinned where
// the user meets it: the real programs started from bash and dash on a
// pseudo-terminal, with the exact bytes of the screen and of the files left
// behind. A signal that interrupts a wait, a reader that goes away, a
// terminal type that is set but empty, a hard link in another directory, an
// empty input typed at the terminal, a directory full of probe names.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/emulation.h"
#include "support/pty_driver.h"
#include "support/scratch_directory.h"

namespace qz {

namespace {

namespace fs = std::filesystem;

const std::string q1to5Banner =
    "\r\n"
    "     Tollivarquesandomere      \r\n"
    "     V1 to V5.5 conversion     \r\n"
    "             V1.0              \r\n"
    "  (c) 2026 The QZ Tools Authors\r\n"
    "\r\n";
const std::string qztovpBanner =
    "\r\n"
    "           TOLLIVARQUESANDOMERE           \r\n"
    "       Ventura Publisher Conversion       \r\n"
    "              PS Version 1.0              \r\n"
    "      (c) 2026 The QZ Tools Authors       \r\n"
    "\r\n";

// `script` runs under `shell` -c, with $Q1TO5 and $QZTOVP naming the
// programs and a function `blocked PID STATE` that waits until the process
// PID runs a program other than the shell and is in STATE (S: waiting in a
// call, T: stopped), so that a signal lands where the case wants it, and
// `ended PID`, which waits until that process has ended. The shell's own
// standard error (its notices of jobs) is left out; the programs write
// their console to the terminal itself.
pty::Result runScript(const ScratchDirectory& scratch, const char* shell, const std::string& script,
                      pty::Output output = pty::Output::pipe,
                      std::optional<pty::Trigger> trigger = std::nullopt) {
  pty::Request request;
  request.executable = shell;
  request.arguments = {
      "-c",
      std::string("Q1TO5='") + Q1TO5_PATH + "'; QZTOVP='" + QZTOVP_PATH +
          "'; blocked() { while [ \"$(readlink /proc/$1/exe)\" = \"$(readlink /proc/$$/exe)\" ]"
          " || [ \"$(cut -d' ' -f3 /proc/$1/stat)\" != \"$2\" ]; do sleep 0.01; done; }; "
          "ended() { while [ -e /proc/$1 ] && [ \"$(cut -d' ' -f3 /proc/$1/stat)\" != Z ]; do "
          "sleep 0.01; done; }; exec 2>/dev/null; " +
          script};
  request.workingDirectory = scratch.path();
  request.output = output;
  request.trigger = std::move(trigger);
  request.killAfterSeconds = 20;
  pty::Result result = pty::run(request);
  EXPECT_EQ(result.setupError, "");
  EXPECT_FALSE(result.killedAsHung);
  EXPECT_TRUE(pty::sameMode(result.before, result.after));
  return result;
}

// A signal that interrupts a wait for data or for a writer is no failure:
// the call is made again. A break ends the run once the data is converted
// (a filter's console has nothing to write before), a stop and a
// continuation change nothing. The filter's reports go to `out` with its
// data. Without the retry each case ends with "Runtime error 162".
TEST(PlantedFaults, InterruptedWaitsAreTakenUpAgain) {
  struct Case {
    const char* what;
    std::string script;
    std::string screen;
    std::string status;  // as the shell tells it
    std::map<std::string, std::string> files;
  } cases[] = {
      {"a break while the filter waits on a pipe",
       "mkfifo gate; set -m; \"$Q1TO5\" - < gate > out 2>&1 & pid=$!; exec 3> gate; "
       "blocked $pid S; kill -INT $pid; printf 'AB\\200' >&3; exec 3>&-; wait $pid; "
       "echo \"status $?\"",
       "^C\r\n",
       "status 255\n",
       {{"out", "ABA"}}},
      // dash's wait returns at the stop already: the end is waited for here.
      {"a stop and a continuation while the filter waits on a pipe",
       "mkfifo gate; set -m; \"$Q1TO5\" - < gate > out 2>&1 & pid=$!; exec 3> gate; "
       "blocked $pid S; kill -TSTP $pid; blocked $pid T; kill -CONT $pid; blocked $pid S; "
       "printf 'AB\\200' >&3; exec 3>&-; ended $pid",
       "",
       "",
       {{"out", "ABA"}}},
      // The first stop may cut the write short after part of it; the write
      // of the rest starts on the full pipe, which the second stop
      // interrupts before it has written anything.
      {"two stops and continuations while the filter waits to write into a full pipe",
       "mkfifo gate; set -m; \"$Q1TO5\" - < BIG.DOC > gate 2> err & pid=$!; exec 3< gate; "
       "blocked $pid S; kill -TSTP $pid; blocked $pid T; kill -CONT $pid; blocked $pid S; "
       "kill -TSTP $pid; blocked $pid T; kill -CONT $pid; blocked $pid S; "
       "cat <&3 > out; exec 3<&-; ended $pid",
       "",
       "",
       {{"out", std::string(1 << 20, 'A')}, {"err", ""}}},
  };
  for (const char* shell : {"/bin/bash", "/bin/dash"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(shell) + ": " + c.what);
      ScratchDirectory scratch;
      scratch.write("B.DOC", "b");
      scratch.write("BIG.DOC", std::string(1 << 20, 'A'));
      const pty::Result result = runScript(scratch, shell, c.script);
      EXPECT_EQ(result.terminal, c.screen);
      EXPECT_EQ(result.standardOutput, c.status);
      for (const auto& [name, contents] : c.files) EXPECT_EQ(scratch.read(name), contents) << name;
    }
  }
}

// A reader that goes away fails the write, which is reported; the program
// is not ended by SIGPIPE, from bash or dash, when its output is a pipe or
// a FIFO that the reader closes.
TEST(PlantedFaults, AReaderThatGoesAwayFailsTheWrite) {
  struct Case {
    const char* what;
    std::string script;
    std::string screen;
    std::map<std::string, std::string> files;
  } cases[] = {
      {"a filter into head",
       "\"$Q1TO5\" - < BIG.DOC 2> err | head -c1 > first; echo \"status $?\"",
       "status 0\r\n",
       {{"err", "Runtime error 162 at 0001:0040.\r\n"}}},
      {"a conversion into a FIFO that head reads",
       "mkfifo BIG.QZ5; head -c1 BIG.QZ5 > first & reader=$!; blocked $reader S; "
       "\"$Q1TO5\" -q BIG.DOC > err; echo \"status $?\"; wait; rm BIG.QZ5",
       "status 162\r\n",
       {{"err", "Runtime error 162 at 0001:0040.\r\n"}}},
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

// An output name that is a hard link of an input found in another
// directory is that input: converting A.DOC into A.QZ5 would destroy
// sub/A.QZ5 before the run reached it.
TEST(PlantedFaults, AHardLinkInAnotherDirectoryIsAnInput) {
  struct Case {
    const char* what;
    std::string arguments;
    std::string input;  // as the refusal names it
  } cases[] = {
      {"named", "A.DOC sub/A.QZ5", "sub/A.QZ5"},
      {"matched", "A.DOC 'sub/*'", "sub/A.QZ5"},
      {"through a longer path", "A.DOC ./sub/../sub/A.QZ5", "./sub/../sub/A.QZ5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory scratch;
    scratch.write("A.DOC", "new\x80");
    scratch.write("A.QZ5", "PRECIOUS");
    fs::create_directory(scratch.at("sub"));
    fs::create_hard_link(scratch.at("A.QZ5"), scratch.at("sub/A.QZ5"));
    const pty::Result result = runScript(scratch, "/bin/bash", "\"$Q1TO5\" " + c.arguments);
    EXPECT_EQ(result.terminal, q1to5Banner + "Input file " + c.input +
                                   " and output file A.QZ5 are the same file.\r\n"
                                   "Program aborted.\r\n");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(scratch.read("sub/A.QZ5"), "PRECIOUS");
  }
}

// A filter reading the terminal ends at the first Ctrl-D on an empty line,
// as cat does: the empty input converts to the one byte 0x1A.
TEST(PlantedFaults, AFilterOnTheTerminalEndsAtOneCtrlD) {
  ScratchDirectory scratch;
  for (const char* typed : {"\x04", "AB\r\x04"}) {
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
    EXPECT_EQ(result.standardOutput, std::string(typed) == "\x04" ? "\x1A" : "AB\n");
  }
}

// The prompt sends escape sequences only to a terminal that has a type: an
// empty TERM is no type, as an unset one and "dumb" are, so the screen gets
// the plain text alone.
TEST(PlantedFaults, AnEmptyTerminalTypeGetsNoEscapeSequences) {
  for (const char* setting : {"TERM=", "unset TERM;", "TERM=dumb"}) {
    SCOPED_TRACE(setting);
    ScratchDirectory scratch;
    scratch.write("A.DOC", "a");
    pty::Request request;
    request.executable = "/bin/bash";
    request.arguments = {"-c", std::string(setting) + " exec '" + QZTOVP_PATH + "'"};
    request.workingDirectory = scratch.path();
    request.trigger = pty::Trigger{"Input filename : ", "A.DOC\r"};
    request.trigger->whenKeyByKey = true;
    request.killAfterSeconds = 20;
    const pty::Result result = pty::run(request);
    EXPECT_EQ(result.setupError, "");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.terminal, qztovpBanner +
                                   "Input filename : A.DOC\r\n"
                                   "Converting A.DOC to A.TXT . . . Done.\r\n"
                                   "\r\nEnd run QZTOVP.\r\n");
    EXPECT_EQ(scratch.read("A.TXT"), "a");
  }
}

// The probe tries "f f", then "f f~1" up to "f f~999": the last free name
// still proves the directory, and with every one of them taken the
// directory is refused, as one that takes no file. No probe file is
// touched either way.
TEST(PlantedFaults, TheProbeStopsAtItsLastName) {
  struct Case {
    const char* what;
    int taken;  // "f f" and "f f~1" to "f f~<taken - 1>" are there
    bool accepted;
  } cases[] = {{"the last name free", 999, true}, {"every name taken", 1000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory scratch;
    scratch.write("A.DOC", "a");
    std::vector<std::string> probes{"f f"};
    for (int n = 1; n < c.taken; ++n) probes.push_back("f f~" + std::to_string(n));
    for (const std::string& name : probes) scratch.write(name, name);
    pty::Request request;
    request.executable = QZTOVP_PATH;
    request.workingDirectory = scratch.path();
    request.terminalType = "dumb";  // the plain text alone: the field is not redrawn
    request.trigger = pty::Trigger{"Input filename : ", "A.DOC\r"};
    request.trigger->whenKeyByKey = true;
    if (!c.accepted) {
      // Refused, the field waits again: a break ends the program.
      request.trigger->then = [](pid_t child) {
        usleep(300 * 1000);
        kill(child, SIGINT);
      };
    }
    request.killAfterSeconds = 20;
    const pty::Result result = pty::run(request);
    EXPECT_EQ(result.setupError, "");
    EXPECT_FALSE(result.killedAsHung);
    EXPECT_EQ(result.exitStatus, c.accepted ? 0 : 255);
    EXPECT_EQ(scratch.exists("A.TXT"), c.accepted);
    EXPECT_FALSE(scratch.exists("f f~999") && c.taken == 999);
    EXPECT_FALSE(scratch.exists("f f~1000"));
    for (const std::string& name : probes) EXPECT_EQ(scratch.read(name), name) << name;
  }
}

// The prompt's key-by-key mode is put back even from the background: when
// the job was stopped by a signal it cannot catch (SIGSTOP) and the shell
// took the terminal without setting a mode of its own, as a script with job
// control does, a signal that ends the program in the background puts back
// the mode it found; the mode change must not stop it (SIGTTOU) on its way
// out. dash's job control leaves the prompt's mode on the terminal when the
// job stops.
TEST(PlantedFaults, TheModeIsPutBackFromTheBackground) {
  if (underEmulator()) {
    GTEST_SKIP() << QZ_EMULATOR
        " keeps the program's blocked signals from the kernel, which "
        "then stops it for setting the mode from the background";
  }
  const std::string keyByKey = "stty -a < /dev/tty | grep -q -- -icanon";
  ScratchDirectory scratch;
  // Once the prompt waits in the foreground, its label drawn, it is
  // stopped where it cannot act.
  pty::Trigger stopAtThePrompt{qztovpBanner + "Input filename : ", ""};
  stopAtThePrompt.whenKeyByKey = true;
  stopAtThePrompt.then = [&scratch](pid_t) { kill(std::stoi(scratch.read("qz.pid")), SIGSTOP); };
  const pty::Result result =
      runScript(scratch, "/bin/dash",
                "set -m; TERM=dumb \"$QZTOVP\" & qz=$!; echo $qz > qz.pid; blocked $qz T; "
                "fg %1 > /dev/null; " +
                    keyByKey +
                    " && echo 'key by key while stopped'; "
                    "kill -CONT $qz; kill -TERM $qz; ended $qz; wait $qz; echo \"status $?\"",
                pty::Output::pipe, stopAtThePrompt);
  EXPECT_TRUE(result.triggerFired);
  EXPECT_EQ(result.standardOutput, "key by key while stopped\nstatus 143\n");
  // Stopped at its start in the background, the label is shown only at fg.
  EXPECT_EQ(result.terminal, qztovpBanner + "Input filename : ");
}

// An existing output is read-only only when no one may write it: a file
// that its group or the others may write is replaced, even for root, whom
// the kernel lets through either way.
TEST(PlantedFaults, AnOutputIsReadOnlyOnlyWithoutAnyWriteBit) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may write a file whose owner may not";
  const struct {
    fs::perms mode;
    bool replaced;
  } cases[] = {
      {fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, false},
      {fs::perms::owner_read | fs::perms::group_write, true},
      {fs::perms::owner_read | fs::perms::others_write, true},
      {fs::perms::owner_write, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    ScratchDirectory scratch;
    scratch.write("A.DOC", "a\x80");
    scratch.write("A.QZ5", "kept");
    fs::permissions(scratch.at("A.QZ5"), c.mode);
    const pty::Result result = runScript(scratch, "/bin/bash", "\"$Q1TO5\" -q A.DOC");
    EXPECT_EQ(result.standardOutput, c.replaced ? "" : "Runtime error 005 at 0001:0020.\r\n");
    EXPECT_EQ(result.exitStatus, c.replaced ? 0 : 5);
    EXPECT_EQ(scratch.read("A.QZ5"), c.replaced ? "aA" : "kept");
  }
}

// An output that is there already is replaced whole: nothing of a longer
// old one is left behind the new bytes, through a name or a link. (A
// filter writes where standard output stands, as the shell opened it.)
TEST(PlantedFaults, AnExistingOutputIsReplacedWhole) {
  const struct {
    const char* what;
    std::string script;
    const char* replaced;  // the file that holds the output
  } cases[] = {
      {"the name", "\"$Q1TO5\" -q A.DOC", "A.QZ5"},
      {"a symbolic link", "ln -s OLD A.QZ5; \"$Q1TO5\" -q A.DOC", "OLD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory scratch;
    scratch.write("A.DOC", "a\x80");
    scratch.write(c.replaced, "an older and longer output");
    const pty::Result result = runScript(scratch, "/bin/bash", c.script);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(scratch.read(c.replaced), "aA");
  }
}

}  // namespace

}  // namespace qz
