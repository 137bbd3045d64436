// The edges of the search that a user meets by name: a pattern ending in
// ".*" against names that hold a dot, and names as long as the system
// takes in a directory that can be searched but not listed.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/wildcard.h"
#include "support/pty_driver.h"
#include "support/scratch_directory.h"
#include "support/test_support.h"
#include "support/unprivileged.h"

namespace qz {

namespace {

using screen::aborted;
using screen::converting;
using screen::done;
using screen::q1to5Banner;

const std::string endOfRun = screen::endLine("Q1TO5");

pty::Result runQ1to5(const ScratchDirectory& scratch, const std::vector<std::string>& prefix,
                     const std::string& pattern) {
  std::vector<std::string> command = prefix;
  command.emplace_back(Q1TO5_PATH);
  command.push_back(pattern);
  const std::string executable = command.front();
  pty::Request request = runRequest(
      executable, std::vector<std::string>(command.begin() + 1, command.end()), scratch.path());
  request.killAfterSeconds = 30;
  pty::Result result = pty::run(request);
  expectModeKept(result);
  return result;
}

// A final ".*" also takes a name without any dot; a name that has a dot
// must match the whole pattern, dot and all.
TEST(SearchLimits, FinalDotStarTakesNamesWithoutADotOnly) {
  const struct {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*X.*", "AX", true},     {"*X.*", "AX.DOC", true}, {"*X.*", "A.X", false},
      {"*X.*", "A.B.X", false}, {"*B.*", "A.B", false},   {"A*.*", "A.B.C", true},
      {"*.*", "A.B", true},     {"*.*", "AB", true},      {"AB.*", "AB", true},
      {"AB.*", "X.AB", false},  {"?.*", "A", true},       {"?.*", ".A", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wildcardMatches(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
  }
}

// What the user sees of that rule: "*X.*" converts AX, whose name has no
// dot, and not A.X, whose name ends in X behind its dot.
TEST(SearchLimits, FinalDotStarOnTheCommandLine) {
  ScratchDirectory scratch;
  scratch.write("AX", "ax\x80");
  scratch.write("A.X", "a.x");
  scratch.write("B.DOC", "b");

  const pty::Result result = runQ1to5(scratch, {}, "*X.*");

  EXPECT_EQ(result.terminal, q1to5Banner + converting("AX", "AX.QZ5") + done + endOfRun);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(scratch.read("AX.QZ5"), "axA");
  EXPECT_EQ(scratch.names(), (std::vector<std::string>{"A.X", "AX", "AX.QZ5", "B.DOC"}));
}

// In a directory that can be searched but not listed (execute permission
// only), a name is looked up as it is written: up to 255 bytes, the most a
// Linux name holds, it is found; a longer one cannot be there. Root lists
// any directory, so the program runs as the user nobody when the tests run
// as root.
TEST(SearchLimits, LongestNameInADirectoryThatCannotBeListed) {
  const std::vector<std::string> asUser = unprivileged();
  if (!canRunAs(asUser)) {
    GTEST_SKIP() << "running as root without setpriv: no way to run the program as a user";
  }
  ScratchDirectory scratch;
  const std::string longest = std::string(251, 'N') + ".DOC";  // 255 bytes
  const std::string shorter = std::string(250, 'S') + ".DOC";  // 254 bytes
  scratch.write("xonly/" + longest, "n\x80");
  scratch.write("xonly/" + shorter, "s");
  for (const std::string& name : {longest, shorter}) {
    ASSERT_EQ(chmod(scratch.at("xonly/" + name).c_str(), 0644), 0);
  }
  // No read permission for anyone, the owner included, so that the test
  // holds as well when it runs as the owner rather than as nobody.
  ASSERT_EQ(chmod(scratch.at("xonly").c_str(), 0311), 0);
  ASSERT_EQ(chmod(scratch.path().c_str(), 0777), 0);
  if (!canEnter(asUser, scratch.path())) {
    GTEST_SKIP() << "the user nobody cannot enter " << scratch.path() << " (set TMPDIR)";
  }
  const struct {
    const char* what;
    std::string name;
    std::string screen;  // after the banner
    int status;
    std::string output;  // the output's name, when one is made
    std::string contents;
  } cases[] = {
      {"255 bytes", longest,
       converting("xonly/" + longest, std::string(251, 'N') + ".QZ5") + done + endOfRun, 0,
       std::string(251, 'N') + ".QZ5", "nA"},
      {"254 bytes", shorter,
       converting("xonly/" + shorter, std::string(250, 'S') + ".QZ5") + done + endOfRun, 0,
       std::string(250, 'S') + ".QZ5", "s"},
      {"256 bytes", std::string(252, 'N') + ".DOC", screen::fileMissing + aborted, 1, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const pty::Result result = runQ1to5(scratch, asUser, "xonly/" + c.name);
    EXPECT_EQ(result.terminal, q1to5Banner + c.screen);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.exitStatus, c.status);
    // The scratch directory itself, as the directory it cannot list is
    // left out.
    std::vector<std::string> outputs;
    for (const std::string& name : {std::string(251, 'N') + ".QZ5", std::string(250, 'S') + ".QZ5",
                                    std::string(252, 'N') + ".QZ5"}) {
      if (scratch.exists(name)) outputs.push_back(name);
    }
    EXPECT_EQ(outputs,
              c.output.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.output});
    if (!c.output.empty()) {
      EXPECT_EQ(scratch.read(c.output), c.contents);
      unlink(scratch.at(c.output).c_str());
    }
  }
  // Back to what the scratch directory's owner can remove.
  chmod(scratch.at("xonly").c_str(), 0755);
}

}  // namespace

}  // namespace qz
