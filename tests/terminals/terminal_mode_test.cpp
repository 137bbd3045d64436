// The terminal belongs to the user and to whatever else shares it: a run
// reads its mode and never sets it, whatever the run does and whatever
// mode the user left (`stty -onlcr`, `-echoctl`, `-echo`), and the screen
// still shows CR LF line ends and "^C" once.
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/fault_test_files.h"
#include "support/process_status.h"
#include "support/pty_driver.h"
#include "support/screen_texts.h"
#include "versionmaps/version_profiles.h"

namespace qz {

namespace {

namespace fs = std::filesystem;

using faults::HeldOutput;
using faults::Scratch;
using faults::threeChunks;
using screen::converting;
using screen::done;

// The modes a user may have left on the terminal.
struct UserMode {
  const char* what;
  tcflag_t outputFlagsCleared;
  tcflag_t localFlagsCleared;
};
const UserMode userModes[] = {
    {"a new terminal", 0, 0},
    {"stty -onlcr", ONLCR, 0},
    {"stty -echoctl", 0, ECHOCTL},
    {"stty -echo", 0, ECHO},
};

std::function<void(termios&)> setting(const UserMode& mode) {
  return [mode](termios& terminalMode) {
    terminalMode.c_oflag &= ~mode.outputFlagsCleared;
    terminalMode.c_lflag &= ~mode.localFlagsCleared;
  };
}

// How often `process` has gone to sleep so far.
long sleeps(pid_t process) {
  std::ifstream status("/proc/" + std::to_string(process) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  }
  return -1;
}

// Waits until `process`, asleep in a held write, has woken since it had
// slept `before` times: a signal has reached it.
void waitUntilWoken(pid_t process, long before) {
  for (int tries = 0; tries < 1000 && sleeps(process) == before; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

enum class Hold { none, firstOutput };

struct RunCase {
  const char* what;
  const char* executable;
  std::vector<std::string> arguments;
  pty::Output output;
  Hold hold;
  std::vector<int> sent;  // with kill, one after the other, while the first output is held
  std::string screen;
  std::string standardOutput;
  int status;                // the exit status, or the signal that ended the run
  bool createFails = false;  // B.QZ5 is read-only
};

// A.DOC (three chunks) and B.DOC in a scratch directory, and B.QZ5
// read-only where the case wants a failed create.
std::vector<RunCase> runCases() {
  const std::string q1to5Run = screen::q1to5Banner + converting("A.DOC", "A.QZ5") + done;
  const std::string runtimeError = screen::runtimeError("005", "0001:0020");
  return {
      {"a pattern",
       Q1TO5_PATH,
       {"A.DOC"},
       pty::Output::pipe,
       Hold::firstOutput,
       {},
       q1to5Run + screen::endLine("Q1TO5"),
       "",
       0},
      {"a pattern, Q5TO1",
       Q5TO1_PATH,
       {"A.DOC"},
       pty::Output::pipe,
       Hold::none,
       {},
       screen::q5to1Banner + converting("A.DOC", "A.QZ1") + done + screen::endLine("Q5TO1"),
       "",
       0},
      {"several patterns",
       Q1TO5_PATH,
       {"A.DOC", "B.DOC"},
       pty::Output::pipe,
       Hold::firstOutput,
       {},
       q1to5Run + converting("B.DOC", "B.QZ5") + done + screen::endLine("Q1TO5"),
       "",
       0},
      {"quiet", Q1TO5_PATH, {"-q", "*.DOC"}, pty::Output::pipe, Hold::none, {}, "", "", 0},
      {"the filter", Q1TO5_PATH, {"-"}, pty::Output::pipe, Hold::none, {}, "", "b", 0},
      {"the filter that fails",
       Q1TO5_PATH,
       {"-"},
       pty::Output::full,
       Hold::none,
       {},
       screen::runtimeError("101", "0001:0060"),
       "",
       101},
      {"nothing found",
       Q1TO5_PATH,
       {"NONE.DOC"},
       pty::Output::pipe,
       Hold::none,
       {},
       screen::q1to5Banner + screen::fileMissing + screen::aborted,
       "",
       1},
      {"a failure on the screen",
       Q1TO5_PATH,
       {"*.DOC"},
       pty::Output::terminal,
       Hold::firstOutput,
       {},
       q1to5Run + converting("B.DOC", "B.QZ5") + runtimeError,
       "",
       5,
       true},
      {"the break",
       Q1TO5_PATH,
       {"*.DOC"},
       pty::Output::pipe,
       Hold::firstOutput,
       {SIGINT},
       q1to5Run + screen::breakShown,
       "",
       255},
      {"a second break",
       Q1TO5_PATH,
       {"*.DOC"},
       pty::Output::pipe,
       Hold::firstOutput,
       {SIGINT, SIGINT},
       screen::q1to5Banner + converting("A.DOC", "A.QZ5") + screen::breakShown,
       "",
       255},
      {"ended by a signal",
       Q1TO5_PATH,
       {"*.DOC"},
       pty::Output::pipe,
       Hold::firstOutput,
       {SIGTERM},
       screen::q1to5Banner + converting("A.DOC", "A.QZ5"),
       "",
       SIGTERM},
      {"stopped and continued",
       Q1TO5_PATH,
       {"*.DOC"},
       pty::Output::pipe,
       Hold::firstOutput,
       {SIGTSTP, SIGCONT},
       q1to5Run + converting("B.DOC", "B.QZ5") + done + screen::endLine("Q1TO5"),
       "",
       0},
  };
}

// Every run, on a terminal in each of the user's modes: nobody sets the
// terminal's mode from the start to the end of the run, not even to the
// mode it had, and the screen shows the same bytes in every mode.
TEST(TerminalMode, NoRunSetsTheMode) {
  for (const UserMode& mode : userModes) {
    for (const RunCase& c : runCases()) {
      SCOPED_TRACE(std::string(mode.what) + ", " + c.what);
      Scratch scratch;
      scratch.write("A.DOC", threeChunks());
      scratch.write("B.DOC", "b");
      if (c.createFails) {
        scratch.write("B.QZ5", "kept");
        fs::permissions(scratch.at("B.QZ5"), fs::perms::owner_read);
      }
      std::optional<HeldOutput> held;
      if (c.hold == Hold::firstOutput) held.emplace(scratch, "A.QZ5");
      pty::Request request = runRequest(c.executable, c.arguments, scratch.path());
      request.output = c.output;
      request.killAfterSeconds = 30;
      request.adjustMode = setting(mode);
      request.countModeSets = true;
      if (c.arguments == std::vector<std::string>{"-"}) request.standardInput = "b";
      if (c.hold == Hold::firstOutput) {
        const std::string shownBeforeTheHold = screen::q1to5Banner + converting("A.DOC", "A.QZ5");
        // The breaks come once the run is converting A.DOC, past the
        // write of its progress line, where a break would end it before
        // the conversion.
        request.trigger = pty::Trigger{shownBeforeTheHold, "", 0, [&held, &c](pid_t child) {
                                         EXPECT_TRUE(held->waitUntilWritten());
                                         for (const int signalNumber : c.sent) {
                                           kill(child, signalNumber);
                                           waitUntilTaken(child, signalNumber);
                                         }
                                         held->release();
                                       }};
      }
      const pty::Result result = pty::run(request);

      expectModeKept(result);
      EXPECT_EQ(result.modeSets, 0);
      EXPECT_EQ(result.terminal, c.screen);
      EXPECT_EQ(result.standardOutput, c.standardOutput);
      const bool endedBySignal = c.sent == std::vector<int>{SIGTERM};
      EXPECT_EQ(endedBySignal ? result.termSignal : result.exitStatus, c.status);
    }
  }
}

// Ctrl-C typed while A converts: where the driver echoes control keys as
// ^X it has shown "^C" at once, and the run adds only the line end; with
// -echoctl the driver echoes the raw byte, and with -echo nothing, so the
// run writes the whole "^C". The mode seen while the run waited is the
// user's own.
TEST(TerminalMode, ATypedBreakShowsCaretCOnce) {
  const std::string atTheKey = screen::q1to5Banner + converting("A.DOC", "A.QZ5");
  const std::string whole = done + screen::breakShown;
  const std::string echoed = "^C" + done + "\r\n";
  const std::string shown[] = {echoed, echoed, keys::ctrlC + whole, whole};
  for (std::size_t m = 0; m < std::size(userModes); ++m) {
    SCOPED_TRACE(userModes[m].what);
    Scratch scratch;
    scratch.write("A.DOC", threeChunks());
    scratch.write("B.DOC", "b");
    HeldOutput held(scratch, "A.QZ5");
    pty::Request request = runRequest(Q1TO5_PATH, {"*.DOC"}, scratch.path());
    request.killAfterSeconds = 30;
    request.adjustMode = setting(userModes[m]);
    // The run sleeps in the held write until the break wakes it: only then
    // is the output let through.
    long sleepsBefore = 0;
    pty::Trigger typed{atTheKey, keys::ctrlC, 0, [&held, &sleepsBefore](pid_t child) {
                         waitUntilWoken(child, sleepsBefore);
                         held.release();
                       }};
    // Typed once the run is converting A.DOC, past the write of its
    // progress line, where the break would end it before the conversion.
    typed.beforeBytes = [&held, &sleepsBefore](pid_t child) {
      EXPECT_TRUE(held.waitUntilWritten());
      sleepsBefore = sleeps(child);
    };
    request.trigger = typed;
    const pty::Result result = pty::run(request);

    expectModeKept(result);
    EXPECT_TRUE(pty::sameMode(result.before, result.atTrigger));
    EXPECT_EQ(result.terminal, atTheKey + shown[m]);
    EXPECT_EQ(result.exitStatus, 255);
    EXPECT_FALSE(scratch.exists("B.QZ5"));
  }
}

// `Q1TO5 BIG.DOC | less`: another program on the same terminal sets its own
// mode (key by key, no echo, no ONLCR) while the run goes on; once the run
// has ended, that mode is still there, and the run's later lines still
// show CR LF. From bash and dash, with the run in the background of the
// script as in a pipeline.
TEST(TerminalMode, AnotherProgramsModeOutlastsTheRun) {
  const char* const script = QZ_TESTS_DIR "/terminals/scenarios/another_program_sets_the_mode.sh";
  for (const char* shell : {"/bin/bash", "/bin/dash"}) {
    SCOPED_TRACE(shell);
    Scratch scratch;
    scratch.write("A.DOC", threeChunks());
    scratch.write("B.DOC", "b");
    HeldOutput held(scratch, "A.QZ5");
    pty::Request request = runRequest(shell, {script, Q1TO5_PATH}, scratch.path());
    request.killAfterSeconds = 30;
    // Once the other program has its mode, the run goes on.
    request.trigger =
        pty::Trigger{converting("A.DOC", "A.QZ5"), "\n", 0, [&](pid_t) {
                       for (int tries = 0; tries < 1000 && !scratch.exists("set"); ++tries) {
                         std::this_thread::sleep_for(std::chrono::milliseconds(5));
                       }
                       held.release();
                     }};
    const pty::Result result = pty::run(request);

    EXPECT_EQ(result.setupError, "");
    EXPECT_FALSE(result.killedAsHung);
    ASSERT_TRUE(scratch.exists("set"));
    EXPECT_EQ(scratch.read("after"), scratch.read("during"));
    EXPECT_NE(scratch.read("during"), "");
    EXPECT_FALSE(pty::sameMode(result.before, result.after));
    EXPECT_EQ(result.after.c_oflag & ONLCR, 0u);
    EXPECT_EQ(result.after.c_lflag & (ECHO | ICANON), 0u);
    // The Enter typed for the script is echoed in the mode found; the
    // script's own last line, in the other program's mode, gets no CR.
    EXPECT_EQ(result.terminal, screen::q1to5Banner + converting("A.DOC", "A.QZ5") + "\r\n" + done +
                                   converting("B.DOC", "B.QZ5") + done + screen::endLine("Q1TO5") +
                                   "status 0\n");
  }
}

}  // namespace

}  // namespace qz
