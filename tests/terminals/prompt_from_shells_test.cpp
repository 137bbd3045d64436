// The real QZTOVP's prompt started from shells on a pseudo-terminal: a
// terminal type that is empty, unset or "dumb" gets the plain text alone;
// and the terminal's mode is put back even when a script with job control
// ends the program from the background.
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "support/emulation.h"
#include "support/end_to_end_run.h"
#include "support/pty_driver.h"
#include "support/scratch_directory.h"
#include "support/test_support.h"

namespace qz {

namespace {

using screen::qztovpBanner;

// The prompt sends escape sequences only to a terminal that has a type: an
// empty TERM is no type, as an unset one and "dumb" are, so the screen gets
// the plain text alone.
TEST(EndToEnd, AnEmptyTerminalTypeGetsNoEscapeSequences) {
  for (const char* setting : {"TERM=", "unset TERM;", "TERM=dumb"}) {
    SCOPED_TRACE(setting);
    ScratchDirectory scratch;
    scratch.write("A.DOC", "a");
    pty::Request request;
    request.executable = "/bin/bash";
    request.arguments = {"-c", std::string(setting) + " exec '" + QZTOVP_PATH + "'"};
    request.workingDirectory = scratch.path();
    request.trigger = pty::Trigger{screen::promptLabel, "A.DOC" + keys::enter};
    request.trigger->whenKeyByKey = true;
    request.killAfterSeconds = 20;
    const pty::Result result = pty::run(request);
    EXPECT_EQ(result.setupError, "");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.terminal, qztovpBanner + screen::promptLabel + "A.DOC\r\n" +
                                   screen::converting("A.DOC", "A.TXT") + screen::done +
                                   screen::endLine("QZTOVP"));
    EXPECT_EQ(scratch.read("A.TXT"), "a");
  }
}

// The prompt's key-by-key mode is put back even from the background: when
// the job was stopped by a signal it cannot catch (SIGSTOP) and the shell
// took the terminal without setting a mode of its own, as a script with job
// control does, a signal that ends the program in the background puts back
// the mode it found; the mode change must not stop it (SIGTTOU) on its way
// out. dash's job control leaves the prompt's mode on the terminal when the
// job stops.
TEST(EndToEnd, TheModeIsPutBackFromTheBackground) {
  if (underEmulator()) {
    GTEST_SKIP() << QZ_EMULATOR
        " keeps the program's blocked signals from the kernel, which "
        "then stops it for setting the mode from the background";
  }
  ScratchDirectory scratch;
  // Once the prompt waits in the foreground, its label drawn, it is
  // stopped where it cannot act.
  pty::Trigger stopAtThePrompt{qztovpBanner + screen::promptLabel, ""};
  stopAtThePrompt.whenKeyByKey = true;
  stopAtThePrompt.then = [&scratch](pid_t) { kill(std::stoi(scratch.read("qz.pid")), SIGSTOP); };
  const pty::Result result = runUnderShell(
      scratch, "/bin/dash",
      {testScript("terminals/scenarios/prompt_ended_from_the_background.sh"), QZTOVP_PATH},
      pty::Output::pipe, stopAtThePrompt);
  EXPECT_TRUE(result.triggerFired);
  EXPECT_EQ(result.standardOutput, "key by key while stopped\nstatus 143\n");
  // Stopped at its start in the background, the label is shown only at fg.
  EXPECT_EQ(result.terminal, qztovpBanner + screen::promptLabel);
}

}  // namespace

}  // namespace qz
