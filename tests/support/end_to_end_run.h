// Runs of the real programs for the end-to-end tests, on a pseudo-terminal:
// one program started in a scratch directory, a shell script written in the
// test, a scenario script that lies beside the tests, and a table of runs
// among the same dated inputs, each row with named fields.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "support/pty_driver.h"
#include "support/scratch_directory.h"
#include "support/test_support.h"

namespace qz {

// `executable` with `arguments` in `scratch`; the run must leave the
// terminal's mode as it found it.
inline pty::Result runIn(const ScratchDirectory& scratch, const std::string& executable,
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

// A script file of the tests, by its path below the tests' source folder.
inline std::string testScript(const std::string& name) {
  return std::string(QZ_TESTS_DIR) + "/" + name;
}

// `arguments` under `shell` (the first one a script file or "-c" and the
// script) in `scratch`: the run must not hang and must leave the terminal's
// mode as it found it.
inline pty::Result runUnderShell(const ScratchDirectory& scratch, const char* shell,
                                 std::vector<std::string> arguments,
                                 pty::Output output = pty::Output::pipe,
                                 std::optional<pty::Trigger> trigger = std::nullopt) {
  pty::Request request = runRequest(shell, std::move(arguments), scratch.path());
  request.output = output;
  request.trigger = std::move(trigger);
  request.killAfterSeconds = 20;
  pty::Result result = pty::run(request);
  EXPECT_EQ(result.setupError, "");
  EXPECT_FALSE(result.killedAsHung);
  EXPECT_TRUE(pty::sameMode(result.before, result.after));
  return result;
}

// `script` runs under `shell` -c, with $Q1TO5 and $QZTOVP naming the
// programs and the waits of support/process_waits.sh (`blocked PID STATE`,
// `ended PID`) at hand. The shell's own standard error (its notices of jobs)
// is left out; the programs write their console to the terminal itself.
inline pty::Result runScript(const ScratchDirectory& scratch, const char* shell,
                             const std::string& script, pty::Output output = pty::Output::pipe,
                             std::optional<pty::Trigger> trigger = std::nullopt) {
  const std::string setUp = std::string("Q1TO5='") + Q1TO5_PATH + "'; QZTOVP='" + QZTOVP_PATH +
                            "'; . '" + testScript("support/process_waits.sh") +
                            "'; exec 2>/dev/null; ";
  return runUnderShell(scratch, shell, {"-c", setUp + script}, output, std::move(trigger));
}

namespace runcase {

// One run among the inputs below, and what it must leave: the rows of a
// table, each field set by name.
struct Run {
  std::string what;
  std::string executable;
  std::vector<std::string> arguments;
  std::optional<std::string> standardInput;  // none: the terminal
  pty::Output output = pty::Output::pipe;
  std::string screen;
  std::string standardOutput;
  int status = 0;
  std::vector<std::string> outputs;  // beside the inputs
  bool keptDates = false;            // the outputs carry their inputs' date

  Run reading(std::string bytes) const {
    Run run = *this;
    run.standardInput = std::move(bytes);
    return run;
  }
  Run writingTo(pty::Output where) const {
    Run run = *this;
    run.output = where;
    return run;
  }
  Run shows(std::string text) const {
    Run run = *this;
    run.screen = std::move(text);
    return run;
  }
  Run writes(std::string bytes) const {
    Run run = *this;
    run.standardOutput = std::move(bytes);
    return run;
  }
  Run endsWith(int exitStatus) const {
    Run run = *this;
    run.status = exitStatus;
    return run;
  }
  Run leaves(std::vector<std::string> names) const {
    Run run = *this;
    run.outputs = std::move(names);
    return run;
  }
  Run keepingDates() const {
    Run run = *this;
    run.keptDates = true;
    return run;
  }
};

// A run that shows nothing, writes nothing, ends with 0 and leaves no
// output until told otherwise.
inline Run run(std::string what, std::string executable, std::vector<std::string> arguments) {
  Run run;
  run.what = std::move(what);
  run.executable = std::move(executable);
  run.arguments = std::move(arguments);
  return run;
}

// The inputs every run starts among, each a first letter and the byte 0x80.
inline const std::vector<std::string> inputs = {"-q", "-report.DOC", "A.DOC", "B.DOC"};

// Each run in a directory of its own holding the inputs, all dated 25 years
// back: the screen, standard output, status, files and dates it leaves.
inline void check(const std::vector<Run>& runs) {
  namespace fs = std::filesystem;
  const auto inputDate = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 25);
  for (const Run& c : runs) {
    SCOPED_TRACE(c.what);
    ScratchDirectory scratch;
    for (const std::string& name : inputs) {
      scratch.write(name, name.substr(0, 1) + "\x80");
      fs::last_write_time(scratch.at(name), inputDate);
    }
    pty::Request request = runRequest(c.executable, c.arguments, scratch.path());
    request.output = c.output;
    request.standardInput = c.standardInput;
    const pty::Result result = pty::run(request);
    expectModeKept(result);
    EXPECT_EQ(result.terminal, c.screen) << c.what;
    EXPECT_EQ(result.standardOutput, c.standardOutput) << c.what;
    EXPECT_EQ(result.exitStatus, c.status) << c.what;
    std::vector<std::string> names = c.outputs;
    names.insert(names.end(), inputs.begin(), inputs.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(scratch.names(), names) << c.what;
    for (const std::string& output : c.outputs) {
      std::error_code missing;
      EXPECT_EQ(fs::last_write_time(scratch.at(output), missing) == inputDate, c.keptDates)
          << c.what << ": " << output;
    }
  }
}

}  // namespace runcase

}  // namespace qz
