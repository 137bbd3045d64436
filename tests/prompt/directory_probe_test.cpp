// The real QZTOVP's test of the typed name's directory, on a
// pseudo-terminal: the probe names it tries, and a directory where every
// one of them is taken.
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "support/pty_driver.h"
#include "support/scratch_directory.h"
#include "support/test_support.h"

namespace qz {

namespace {

// The probe tries "f f", then "f f~1" up to "f f~999": the last free name
// still proves the directory, and with every one of them taken the
// directory is refused, as one that takes no file. No probe file is
// touched either way.
TEST(EndToEnd, TheProbeStopsAtItsLastName) {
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
    request.trigger = pty::Trigger{screen::promptLabel, "A.DOC" + keys::enter};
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

}  // namespace

}  // namespace qz
