// An output name that leads to an input of the run, under the real Q1TO5
// on a pseudo-terminal: through a hard or a symbolic link, to an input
// converted before or still to come, in this directory or another, or with
// the refused extension; the run ends before the output is created, and
// what was converted before stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/end_to_end_run.h"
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

using Scratch = ScratchDirectory;

// An output name that leads to an input of the run, one converted before or
// one still to come, through a hard or a symbolic link: refused before
// anything is created, naming both files; what was converted stays.
TEST(EndToEnd, OutputThatIsAnInputOfTheRunIsRefused) {
  struct LinkCase {
    const char* what;
    const char* target;  // from the scratch directory
    const char* link;
    bool symbolic;
    std::string screen;  // after the banner
  };
  const std::string refused = screen::sameFile("B.DOC", "A.QZ5");
  const LinkCase cases[] = {
      {"hard link to a later input", "B.DOC", "A.QZ5", false, refused + aborted},
      {"symbolic link to a later input", "B.DOC", "A.QZ5", true, refused + aborted},
      {"hard link to an earlier input", "A.DOC", "B.QZ5", false,
       converting("A.DOC", "A.QZ5") + done + screen::sameFile("A.DOC", "B.QZ5") + aborted},
      {"symbolic link to the input itself", "B.DOC", "B.QZ5", true,
       converting("A.DOC", "A.QZ5") + done + screen::sameFile("B.DOC", "B.QZ5") + aborted},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    scratch.write("A.DOC", "AAAA\x80");
    scratch.write("B.DOC", "BBBB-original");
    scratch.write("C.DOC", "c");
    if (c.symbolic) {
      fs::create_symlink(c.target, scratch.at(c.link));
    } else {
      fs::create_hard_link(scratch.at(c.target), scratch.at(c.link));
    }
    std::vector<std::string> names = scratch.names();
    if (c.screen.find(done) != std::string::npos) names.emplace_back("A.QZ5");
    std::sort(names.begin(), names.end());

    const pty::Result result = runIn(scratch, Q1TO5_PATH, {"*.DOC"});

    EXPECT_EQ(result.terminal, q1to5Banner + c.screen);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(scratch.names(), names);
    EXPECT_EQ(scratch.read("A.DOC"), "AAAA\x80");
    EXPECT_EQ(scratch.read("B.DOC"), "BBBB-original");
    if (c.screen.find(done) != std::string::npos) {
      EXPECT_EQ(scratch.read("A.QZ5"), "AAAAA");
    }
  }
}

TEST(EndToEnd, RefusalMidRunKeepsEarlierOutputs) {
  Scratch scratch;
  scratch.write("A.DOC", "a");
  scratch.write("B.QZ5", "b");
  scratch.write("C.DOC", "c");
  const pty::Result result = runIn(scratch, Q1TO5_PATH, {"*.*"});
  EXPECT_EQ(result.terminal,
            q1to5Banner + converting("A.DOC", "A.QZ5") + done + screen::q1to5Refusal + aborted);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(scratch.read("A.QZ5"), "a");
  EXPECT_FALSE(scratch.exists("C.QZ5"));
}

// An output name that is a hard link of an input found in another
// directory is that input: converting A.DOC into A.QZ5 would destroy
// sub/A.QZ5 before the run reached it.
TEST(EndToEnd, AHardLinkInAnotherDirectoryIsAnInput) {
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
    EXPECT_EQ(result.terminal, q1to5Banner + screen::sameFile(c.input, "A.QZ5") + aborted);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(scratch.read("sub/A.QZ5"), "PRECIOUS");
  }
}

}  // namespace

}  // namespace qz
