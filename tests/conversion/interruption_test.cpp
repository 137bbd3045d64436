// Signals in the middle of a file, sent directly and from the shells that
// start the programs: a signal that ends the process leaves the terminal as
// it was found and ends it with that signal; a signal ignored on entry stays
// ignored; a second break ends at once; and job control in an interactive
// shell never leaves the program stopped.
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/emulation.h"
#include "support/fault_test_files.h"
#include "support/process_status.h"
#include "support/pty_driver.h"
#include "support/terminal_session.h"
#include "versionmaps/version_profiles.h"

namespace qz {

namespace {

using faults::HeldOutput;
using faults::Scratch;
using faults::threeChunks;
using screen::converting;
using screen::done;

// Every signal whose default action ends the process, but SIGKILL, which
// cannot be caught, and SIGINT, the break.
const std::vector<int> fatalSignals = {
    SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1,  SIGUSR2,      SIGALRM,  SIGVTALRM, SIGPROF,
    SIGXCPU, SIGPWR,    SIGSYS,  SIGTRAP,  SIGABRT,      SIGBUS,   SIGSEGV,   SIGFPE,
    SIGILL,  SIGSTKFLT, SIGIO,   SIGRTMIN, SIGRTMIN + 1, SIGRTMAX,
};

// Signals that a caller may have ignored before the program starts (nohup:
// SIGHUP; a background list of a non-interactive shell: SIGINT, SIGQUIT).
const int ignoredSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGALRM, SIGTSTP};

// After the other signals were tested: the real-time ones cannot be under
// an emulator.
#define skipRealTimeSignalsUnderEmulator() \
  if (underEmulator())                     \
  GTEST_SKIP() << "real-time signals left out: " QZ_EMULATOR " does not pass them on"

std::string signalName(int signalNumber) {
  return std::to_string(signalNumber) + " (" + strsignal(signalNumber) + ")";
}

// A.DOC goes into a held output; B.DOC would come next.
void writeDocuments(const Scratch& scratch) {
  scratch.write("A.DOC", threeChunks());
  scratch.write("B.DOC", "b");
}

pty::Request q1to5(const Scratch& scratch) {
  pty::Request request = runRequest(Q1TO5_PATH, {"*.DOC"}, scratch.path());
  request.killAfterSeconds = 30;
  return request;
}

TEST(Interruption, FatalSignalMidFileRestoresTheTerminalAndEndsWithIt) {
  for (const int signalNumber : fatalSignals) {
    if (!emulatorPassesSignal(signalNumber)) continue;
    SCOPED_TRACE(signalName(signalNumber));
    Scratch scratch;
    writeDocuments(scratch);
    HeldOutput held(scratch, "A.QZ5");
    pty::Request request = q1to5(scratch);
    request.trigger = pty::Trigger{converting("A.DOC", "A.QZ5"), "", signalNumber};
    const pty::Result result = pty::run(request);

    expectModeKept(result);
    ASSERT_TRUE(result.triggerFired);
    // The run never changed the mode: there was nothing to put back.
    EXPECT_TRUE(pty::sameMode(result.before, result.atTrigger));
    EXPECT_TRUE(result.signaled);
    EXPECT_EQ(result.termSignal, signalNumber);
    EXPECT_EQ(withoutEmulatorNotice(result.terminal),
              screen::q1to5Banner + converting("A.DOC", "A.QZ5"));
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_FALSE(scratch.exists("B.QZ5"));
  }
  skipRealTimeSignalsUnderEmulator();
}

// At QZTOVP's prompt the terminal reads key by key; the signal puts back
// the mode that was found all the same.
TEST(Interruption, FatalSignalAtThePromptRestoresTheTerminal) {
  for (const int signalNumber : fatalSignals) {
    if (!emulatorPassesSignal(signalNumber)) continue;
    SCOPED_TRACE(signalName(signalNumber));
    Scratch scratch;
    pty::Request request = runRequest(QZTOVP_PATH, {}, scratch.path());
    request.killAfterSeconds = 30;
    request.trigger = pty::Trigger{"\x1B[6n", "", signalNumber};
    const pty::Result result = pty::run(request);

    expectModeKept(result);
    ASSERT_TRUE(result.triggerFired);
    EXPECT_EQ(result.atTrigger.c_lflag & ICANON, 0u);
    EXPECT_TRUE(result.signaled);
    EXPECT_EQ(result.termSignal, signalNumber);
    EXPECT_TRUE(scratch.names().empty());
  }
  skipRealTimeSignalsUnderEmulator();
}

// A non-interactive shell repairs nothing: the program runs in its
// background list (where SIGINT and SIGQUIT are ignored, so SIGQUIT is not
// in this table), the shell reads a line, sends the signal and reports how
// the program ended. The line typed for the shell is echoed by the
// terminal, as the run leaves the echo on. The shell's own notices go to
// /dev/null.
TEST(Interruption, FatalSignalFromNonInteractiveShells) {
  const char* const script =
      "exec 3>&2 2>/dev/null; \"$0\" '*.DOC' & read go; kill -$1 $!; wait $!; "
      "echo \"status $?\" >&3";
  for (const char* shell : {"/bin/bash", "/bin/dash"}) {
    for (const int signalNumber : fatalSignals) {
      if (signalNumber == SIGQUIT || !emulatorPassesSignal(signalNumber)) continue;
      SCOPED_TRACE(std::string(shell) + ", " + signalName(signalNumber));
      Scratch scratch;
      writeDocuments(scratch);
      HeldOutput held(scratch, "A.QZ5");
      pty::Request request = q1to5(scratch);
      request.executable = shell;
      request.arguments = {"-c", script, Q1TO5_PATH, std::to_string(signalNumber)};
      request.trigger = pty::Trigger{converting("A.DOC", "A.QZ5"), "\n", 0};
      const pty::Result result = pty::run(request);

      expectModeKept(result);
      EXPECT_EQ(result.terminal, screen::q1to5Banner + converting("A.DOC", "A.QZ5") +
                                     "\r\nstatus " + std::to_string(128 + signalNumber) + "\r\n");
      EXPECT_EQ(result.exitStatus, 0);
      EXPECT_FALSE(scratch.exists("B.QZ5"));
    }
  }
  skipRealTimeSignalsUnderEmulator();
}

// The whole run, as the screen shows it when nothing stops it.
std::string completeRun() {
  return screen::q1to5Banner + converting("A.DOC", "A.QZ5") + done + converting("B.DOC", "B.QZ5") +
         done + screen::endLine("Q1TO5");
}

// The run went on as if no signal had come: both files converted whole.
void expectCompleted(const pty::Result& result, HeldOutput& held, const Scratch& scratch) {
  expectModeKept(result);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.terminal, completeRun());
  EXPECT_EQ(held.received(), faults::transformed(q1to5Profile, threeChunks()));
  EXPECT_EQ(scratch.read("B.QZ5"), "b");
}

// The signal, ignored before the program started, comes while the run is
// held in the middle of A; then the output is let through, and the run
// completes as if nothing had come.
TEST(Interruption, SignalIgnoredOnEntryStaysIgnored) {
  for (const int signalNumber : ignoredSignals) {
    SCOPED_TRACE(signalName(signalNumber));
    Scratch scratch;
    writeDocuments(scratch);
    HeldOutput held(scratch, "A.QZ5");
    pty::Request request = q1to5(scratch);
    request.ignoredSignals = {signalNumber};
    request.trigger = pty::Trigger{converting("A.DOC", "A.QZ5"), "", signalNumber,
                                   [&held](pid_t) { held.release(); }};
    const pty::Result result = pty::run(request);

    expectCompleted(result, held, scratch);
  }
}

// A resize of the terminal (SIGWINCH) in the middle of A, while the write
// waits for the held output: it is only noted for the prompt, and the run
// completes as if nothing had come.
TEST(Interruption, AResizeMidFileChangesNothing) {
  Scratch scratch;
  writeDocuments(scratch);
  HeldOutput held(scratch, "A.QZ5");
  pty::Request request = q1to5(scratch);
  request.trigger =
      pty::Trigger{converting("A.DOC", "A.QZ5"), "", SIGWINCH, [&held](pid_t) { held.release(); }};
  const pty::Result result = pty::run(request);

  expectCompleted(result, held, scratch);
}

// A background list of a non-interactive shell: the shell sends SIGINT and
// SIGQUIT, which the list ignores, then reads the output itself.
TEST(Interruption, BackgroundListOfNonInteractiveShellsIgnoresBreakAndQuit) {
  const char* const script =
      "exec 3>&2 2>/dev/null; \"$0\" '*.DOC' & read go; kill -INT $!; kill -QUIT $!; "
      "cat A.QZ5 > /dev/null; wait $!; echo \"status $?\" >&3";
  for (const char* shell : {"/bin/bash", "/bin/dash"}) {
    SCOPED_TRACE(shell);
    Scratch scratch;
    writeDocuments(scratch);
    HeldOutput held(scratch, "A.QZ5");
    pty::Request request = q1to5(scratch);
    request.executable = shell;
    request.arguments = {"-c", script, Q1TO5_PATH};
    request.trigger = pty::Trigger{converting("A.DOC", "A.QZ5"), "\n", 0};
    const pty::Result result = pty::run(request);

    expectModeKept(result);
    // The line typed for the shell is echoed where the run had come to.
    EXPECT_EQ(result.terminal, screen::q1to5Banner + converting("A.DOC", "A.QZ5") + "\r\n" + done +
                                   converting("B.DOC", "B.QZ5") + done + screen::endLine("Q1TO5") +
                                   "status 0\r\n");
    EXPECT_EQ(scratch.read("B.QZ5"), "b");
  }
}

// As under nohup: SIGHUP ignored, and the terminal goes away in the middle
// of A. The console's writes fail quietly and the run completes.
TEST(Interruption, HangUpUnderNohupLetsTheRunComplete) {
  Scratch scratch;
  writeDocuments(scratch);
  HeldOutput held(scratch, "A.QZ5");
  pty::Request request = q1to5(scratch);
  request.ignoredSignals = {SIGHUP};
  pty::Trigger hangUp{converting("A.DOC", "A.QZ5"), "", 0, [&held](pid_t) { held.release(); }};
  hangUp.hangUp = true;
  request.trigger = hangUp;
  const pty::Result result = pty::run(request);

  EXPECT_EQ(result.setupError, "");
  EXPECT_FALSE(result.killedAsHung);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(held.received(), faults::transformed(q1to5Profile, threeChunks()));
  EXPECT_EQ(scratch.read("B.QZ5"), "b");
}

// The terminal hangs up while the prompt waits for a key. By default the
// hang-up's SIGHUP ends the program as it ends any other; when the caller
// ignored SIGHUP (nohup), the read reports the hang-up and the program ends
// with status 1. Nothing is converted or left behind either way.
TEST(Interruption, HangUpAtThePromptEndsBySignalOrWithStatusOne) {
  struct HangUpCase {
    const char* what;
    std::vector<int> ignored;
    bool signaled;
    int endedWith;  // the signal, or the exit status
  };
  const HangUpCase cases[] = {
      {"SIGHUP as found", {}, true, SIGHUP},
      {"SIGHUP ignored", {SIGHUP}, false, 1},
  };
  for (const HangUpCase& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    scratch.write("A.DOC", "a");
    pty::Request request = runRequest(QZTOVP_PATH, {}, scratch.path());
    request.killAfterSeconds = 30;
    request.ignoredSignals = c.ignored;
    pty::Trigger hangUp{"\x1B[6n", "", 0};
    hangUp.whenKeyByKey = true;
    hangUp.hangUp = true;
    request.trigger = hangUp;
    const pty::Result result = pty::run(request);

    EXPECT_EQ(result.setupError, "");
    EXPECT_FALSE(result.killedAsHung);
    ASSERT_TRUE(result.triggerFired);
    EXPECT_EQ(result.signaled, c.signaled);
    EXPECT_EQ(c.signaled ? result.termSignal : result.exitStatus, c.endedWith);
    EXPECT_EQ(scratch.names(), std::vector<std::string>{"A.DOC"});
  }
}

// The first break waits for the end of the file, which never comes: the
// second one ends the program at once, the partial output left.
TEST(Interruption, SecondBreakDuringTheSameFileEndsAtOnce) {
  Scratch scratch;
  writeDocuments(scratch);
  HeldOutput held(scratch, "A.QZ5");
  pty::Request request = q1to5(scratch);
  request.trigger = pty::Trigger{converting("A.DOC", "A.QZ5"), "", SIGINT, [](pid_t child) {
                                   waitUntilTaken(child, SIGINT);
                                   kill(child, SIGINT);
                                 }};
  const pty::Result result = pty::run(request);

  expectModeKept(result);
  EXPECT_EQ(result.exitStatus, 255);
  EXPECT_EQ(result.terminal,
            screen::q1to5Banner + converting("A.DOC", "A.QZ5") + screen::breakShown);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_TRUE(scratch.exists("A.QZ5"));
  EXPECT_FALSE(scratch.exists("B.QZ5"));
}

// A job of an interactive bash in a real terminal: Ctrl-Z in the middle of
// A, then `bg`: the job goes on in the background and either ends by itself
// or is ended by `kill %1`; or `fg`: it takes the terminal again and ends.
// It is never left stopped, and the shell's mode (`stty -g` before and
// after) is the one it had.
class JobControl : public testing::Test {
 protected:
  void SetUp() override {
    if (!tmux::installed()) GTEST_SKIP() << "tmux is not installed";
  }
};

bool screenHas(const tmux::TerminalSession& session, const std::string& text) {
  const std::vector<std::string> rows = session.look().rows;
  return std::any_of(rows.begin(), rows.end(),
                     [&](const std::string& row) { return row.find(text) != std::string::npos; });
}

std::string screenText(const tmux::TerminalSession& session) {
  std::string text;
  for (const std::string& row : session.look().rows) text += row + "\n";
  return text;
}

TEST_F(JobControl, StoppedThenContinuedTheJobEndsWithoutStopping) {
  enum class Continued { inTheBackground, killedThere, inTheForeground };
  for (const Continued way :
       {Continued::inTheBackground, Continued::killedThere, Continued::inTheForeground}) {
    const bool killed = way == Continued::killedThere;
    SCOPED_TRACE(static_cast<int>(way));
    Scratch scratch;
    writeDocuments(scratch);
    HeldOutput held(scratch, "A.QZ5");
    tmux::Launch launch;
    launch.executable = "/bin/bash";
    launch.arguments = {"--norc", "--noprofile", "-i"};
    launch.workingDirectory = scratch.path();
    const tmux::TerminalSession session(launch);
    ASSERT_EQ(session.setupError(), "");
    ASSERT_TRUE(session.waitUntil([&] { return screenHas(session, "bash-"); }));

    session.type("stty -g > before; " + std::string(Q1TO5_PATH) + " '*.DOC'\r");
    ASSERT_TRUE(
        session.waitUntil([&] { return screenHas(session, converting("A.DOC", "A.QZ5")); }));
    session.press({"C-z"});
    ASSERT_TRUE(session.waitUntil([&] { return screenHas(session, "Stopped"); }))
        << screenText(session);
    if (way == Continued::inTheForeground) {
      session.type("fg\r");
      ASSERT_TRUE(session.waitUntil([&] { return screenHas(session, "'*.DOC'"); }))
          << screenText(session);
      held.release();
      ASSERT_TRUE(session.waitUntil([&] { return screenHas(session, screen::endRun("Q1TO5")); }))
          << screenText(session);
      session.type("echo \"status $?\"; jobs; stty -g > after; echo finished\r");
    } else {
      session.type("bg\r");
      ASSERT_TRUE(session.waitUntil([&] { return screenHas(session, "'*.DOC' &"); }))
          << screenText(session);
      // On one command line with the kill, so that the shell has not yet
      // reported the job's end (and forgotten it) when `wait` asks for it.
      std::string waitForIt = "wait $!; echo \"status $?\"; jobs; stty -g > after; echo finished\r";
      if (killed) {
        waitForIt = "kill %1; " + waitForIt;
      } else {
        held.release();
        ASSERT_TRUE(session.waitUntil([&] { return screenHas(session, screen::endRun("Q1TO5")); }))
            << screenText(session);
      }
      session.type(waitForIt);
    }
    const bool finished = session.waitUntil([&] {
      const std::vector<std::string> rows = session.look().rows;
      return std::find(rows.begin(), rows.end(), "finished") != rows.end();
    });
    held.release();
    ASSERT_TRUE(finished) << screenText(session);

    const std::string status = killed ? "status 143" : "status 0";
    EXPECT_TRUE(screenText(session).find("\n" + status + "\n") != std::string::npos)
        << screenText(session);
    EXPECT_FALSE(screenHas(session, "Stopped (tty")) << screenText(session);
    EXPECT_FALSE(screenHas(session, "Running")) << screenText(session);
    EXPECT_EQ(scratch.read("after"), scratch.read("before"));
    EXPECT_NE(scratch.read("before"), "");
    EXPECT_EQ(scratch.exists("B.QZ5"), !killed);
  }
}

}  // namespace

}  // namespace qz
