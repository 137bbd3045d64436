// The search under the real Q1TO5, on a pseudo-terminal: which files a
// pattern names, what their outputs are called, and how a directory that
// cannot be listed or a match that cannot be looked at ends the run.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fault_test_files.h"
#include "support/locale_scope.h"
#include "support/pty_driver.h"
#include "support/screen_texts.h"
#include "support/unprivileged.h"
#include "versionmaps/version_profiles.h"

namespace qz {

namespace {

namespace fs = std::filesystem;

using faults::Scratch;
using faults::transformed;
using screen::aborted;
using screen::converting;
using screen::done;

pty::Result runQ1to5(const Scratch& scratch, const std::vector<std::string>& arguments,
                     const std::vector<std::string>& asUser = {}) {
  std::vector<std::string> runArguments(asUser.empty() ? asUser.begin() : asUser.begin() + 1,
                                        asUser.end());
  if (!asUser.empty()) runArguments.emplace_back(Q1TO5_PATH);
  runArguments.insert(runArguments.end(), arguments.begin(), arguments.end());
  pty::Request request = runRequest(asUser.empty() ? Q1TO5_PATH : asUser.front(),
                                    std::move(runArguments), scratch.path());
  request.killAfterSeconds = 30;
  pty::Result result = pty::run(request);
  expectModeKept(result);
  return result;
}

// The output is named after the input up to its first dot.
TEST(SearchEndToEnd, OutputNameEndsAtTheFirstDot) {
  const struct {
    const char* input;
    const char* output;
  } cases[] = {
      {"A.B.DOC", "A.QZ5"},  {"A..DOC", "A.QZ5"},      {"v1.2.3.txt", "v1.QZ5"},
      {"NAME.", "NAME.QZ5"}, {"README", "README.QZ5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Scratch scratch;
    scratch.write(c.input, "x\x80");
    const pty::Result result = runQ1to5(scratch, {c.input});
    EXPECT_EQ(result.terminal, screen::q1to5Banner + converting(c.input, c.output) + done +
                                   screen::endLine("Q1TO5"));
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(scratch.read(c.output), transformed(q1to5Profile, "x\x80"));
    EXPECT_EQ(scratch.names(), (std::vector<std::string>{c.input, c.output}));
  }
}

// A name without wild cards matches without regard to case, as a pattern
// does: every file whose name differs from it in case alone is converted.
TEST(SearchEndToEnd, NameWithoutWildCardsTakesEveryCase) {
  for (const char* pattern : {"a.doc", "A.DOC", "A.dOc"}) {
    SCOPED_TRACE(pattern);
    Scratch scratch;
    scratch.write("a.doc", "lower");
    scratch.write("A.DOC", "upper");
    scratch.write("B.DOC", "other");
    const pty::Result result = runQ1to5(scratch, {pattern});
    EXPECT_EQ(result.terminal, screen::q1to5Banner + converting("A.DOC", "A.QZ5") + done +
                                   converting("a.doc", "a.QZ5") + done + screen::endLine("Q1TO5"));
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(scratch.read("A.QZ5"), "upper");
    EXPECT_EQ(scratch.read("a.QZ5"), "lower");
    EXPECT_FALSE(scratch.exists("B.QZ5"));
  }
}

// A pattern may hold a byte of a character alone: "*\xC3*\xA9" takes the
// lead byte of "\xC3\xB6" (o umlaut) first, where no "\xA9" follows, and
// only the lead byte of the e acute after it finds one.
TEST(SearchEndToEnd, ALoneByteOfACharacterIsSoughtInEveryCharacter) {
  // The names show as themselves only where the program's UTF-8 locale is.
  const LocaleScope utf8(utf8Locale);
  if (!utf8.available()) GTEST_SKIP() << utf8.missing();
  Scratch scratch;
  const std::string matching = "\xC3\xB6\xC3\xA9";
  scratch.write(matching + ".DOC", "x\x80");
  scratch.write(
      "\xC3\xB6"
      "e.DOC",
      "plain");
  const pty::Result result = runQ1to5(scratch, {"*\xC3*\xA9.DOC"});
  EXPECT_EQ(result.terminal, screen::q1to5Banner +
                                 converting(matching + ".DOC", matching + ".QZ5") + done +
                                 screen::endLine("Q1TO5"));
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(scratch.read(matching + ".QZ5"), transformed(q1to5Profile, "x\x80"));
  EXPECT_FALSE(
      scratch.exists("\xC3\xB6"
                     "e.QZ5"));
}

// The search yields names in byte order, whatever the order of the files'
// identities (device and inode): here the later name is the older file, and
// the output of the earlier name is a hard link to it. The run must still
// know that output for an input.
TEST(SearchEndToEnd, InputsAreKnownWhateverTheOrderOfTheirIdentities) {
  Scratch scratch;
  scratch.write("A.DOC", "a");
  scratch.write("Z.DOC", "z");
  struct stat a {};
  struct stat z {};
  ASSERT_EQ(stat(scratch.at("A.DOC").c_str(), &a), 0);
  ASSERT_EQ(stat(scratch.at("Z.DOC").c_str(), &z), 0);
  if (z.st_ino > a.st_ino) {  // Z.DOC becomes the file with the lower inode
    fs::rename(scratch.at("A.DOC"), scratch.at("swap"));
    fs::rename(scratch.at("Z.DOC"), scratch.at("A.DOC"));
    fs::rename(scratch.at("swap"), scratch.at("Z.DOC"));
    scratch.write("A.DOC", "a");
    scratch.write("Z.DOC", "z");
  }
  fs::create_hard_link(scratch.at("Z.DOC"), scratch.at("A.QZ5"));
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"*.DOC"}, std::vector<std::string>{"A.DOC", "Z.DOC"}}) {
    SCOPED_TRACE(arguments.front());
    const pty::Result result = runQ1to5(scratch, arguments);
    EXPECT_EQ(result.terminal, screen::q1to5Banner + screen::sameFile("Z.DOC", "A.QZ5") + aborted);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(scratch.read("Z.DOC"), "z");
  }
}

// Names the shell handed over from several directories, in any order and
// under other spellings of a directory: each is found in its own directory.
TEST(SearchEndToEnd, NamesFromSeveralDirectoriesInAnyOrder) {
  Scratch scratch;
  for (const char* name :
       {"a/A1.DOC", "a/A2.DOC", "a/A3.DOC", "a/A4.DOC", "b/B1.DOC", "b/B2.DOC"}) {
    scratch.write(name, name);
  }
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    std::string screen;  // after the banner
  } cases[] = {
      {"alternating",
       {"a/A1.DOC", "b/B1.DOC", "a/a3.doc", "./a/A2.DOC", "b/b2.DOC", "a//A4.DOC"},
       converting("a/A1.DOC", "A1.QZ5") + done + converting("b/B1.DOC", "B1.QZ5") + done +
           converting("a/A3.DOC", "A3.QZ5") + done + converting("./a/A2.DOC", "A2.QZ5") + done +
           converting("b/B2.DOC", "B2.QZ5") + done + converting("a//A4.DOC", "A4.QZ5") + done +
           screen::endLine("Q1TO5")},
      {"missing in the second directory",
       {"a/A1.DOC", "b/A1.DOC"},
       converting("a/A1.DOC", "A1.QZ5") + done + screen::fileMissing + aborted},
      {"missing in the first directory, met again",
       {"b/B1.DOC", "a/B1.DOC"},
       converting("b/B1.DOC", "B1.QZ5") + done + screen::fileMissing + aborted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const pty::Result result = runQ1to5(scratch, c.arguments);
    EXPECT_EQ(result.terminal, screen::q1to5Banner + c.screen);
    EXPECT_EQ(result.exitStatus, c.screen.find(aborted) == std::string::npos ? 0 : 1);
  }
  EXPECT_EQ(scratch.read("B2.QZ5"), "b/B2.DOC");
  EXPECT_EQ(scratch.read("A3.QZ5"), "a/A3.DOC");
}

// A directory entry that leads to no file, a dangling link or a loop of
// links, is no document: the search passes over it as over a directory.
TEST(SearchEndToEnd, LinksThatLeadNowhereAreSkipped) {
  Scratch scratch;
  scratch.write("A.DOC", "a");
  fs::create_symlink("NOWHERE", scratch.at("DANGLING.DOC"));
  fs::create_symlink("LOOP.DOC", scratch.at("LOOP.DOC"));
  const struct {
    const char* pattern;
    std::string screen;  // after the banner
    int status;
  } cases[] = {
      {"*.DOC", converting("A.DOC", "A.QZ5") + done + screen::endLine("Q1TO5"), 0},
      {"LOOP.DOC", screen::fileMissing + aborted, 1},
      {"DANGLING.DOC", screen::fileMissing + aborted, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    const pty::Result result = runQ1to5(scratch, {c.pattern});
    EXPECT_EQ(result.terminal, screen::q1to5Banner + c.screen);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.exitStatus, c.status);
  }
}

// With execute permission alone on a directory (chmod 711), a user can open
// the files in it whose names he knows, but cannot list it. A file that is
// there is converted; "File does not exist." only when it is not there. A
// directory the user cannot enter, a listing the user may not read, and a
// match that cannot be looked at are failed operations, not missing files.
TEST(SearchEndToEnd, DirectoriesTheUserCannotList) {
  const std::vector<std::string> asUser = unprivileged();
  if (!canRunAs(asUser)) {
    GTEST_SKIP() << "running as root without setpriv: no way to run the program as a user";
  }
  Scratch scratch;
  scratch.write("xonly/A.DOC", "a\x80");
  scratch.write("locked/A.DOC", "locked");
  scratch.write("locked/sub/A.DOC", "locked");
  scratch.write("links/B.DOC", "b");
  fs::create_symlink("../locked/A.DOC", scratch.at("links/L.DOC"));
  for (const char* name : {"xonly/A.DOC", "locked/A.DOC", "locked/sub/A.DOC", "links/B.DOC"}) {
    ASSERT_EQ(chmod(scratch.at(name).c_str(), 0644), 0);
  }
  // No read permission for anyone, the owner included, so that the test
  // holds as well when it runs as the owner rather than as nobody.
  ASSERT_EQ(chmod(scratch.at("xonly").c_str(), 0311), 0);
  ASSERT_EQ(chmod(scratch.at("locked").c_str(), 0), 0);
  ASSERT_EQ(chmod(scratch.at("links").c_str(), 0755), 0);
  ASSERT_EQ(chmod(scratch.path().c_str(), 0777), 0);
  if (!canEnter(asUser, scratch.path())) {
    GTEST_SKIP() << "the user nobody cannot enter " << scratch.path() << " (set TMPDIR)";
  }
  const struct {
    std::string pattern;
    std::string screen;  // after the banner
    std::string report;
    int status;
    const char* output = nullptr;
    std::string contents{};
  } cases[] = {
      {"xonly/A.DOC", converting("xonly/A.DOC", "A.QZ5") + done + screen::endLine("Q1TO5"), "", 0,
       "A.QZ5", transformed(q1to5Profile, "a\x80")},
      {"xonly/NONE.DOC", screen::fileMissing + aborted, "", 1},
      // The case as written only: another cannot be found without a listing.
      {"xonly/a.doc", screen::fileMissing + aborted, "", 1},
      {"xonly/" + std::string(300, 'A'), screen::fileMissing + aborted, "", 1},
      {"xonly/*.DOC", "", screen::runtimeError("005", "0001:0090"), 5},
      {"locked/A.DOC", "", screen::runtimeError("005", "0001:0090"), 5},
      {"locked/sub/*.DOC", "", screen::runtimeError("005", "0001:0090"), 5},
      {"links/*.DOC", "", screen::runtimeError("005", "0001:0090"), 5},
      {"links/B.DOC", converting("links/B.DOC", "B.QZ5") + done + screen::endLine("Q1TO5"), "", 0,
       "B.QZ5", "b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    fs::remove(scratch.at("A.QZ5"));
    fs::remove(scratch.at("B.QZ5"));
    const pty::Result result = runQ1to5(scratch, {c.pattern}, asUser);
    EXPECT_EQ(result.terminal, screen::q1to5Banner + c.screen);
    EXPECT_EQ(result.standardOutput, c.report);
    EXPECT_EQ(result.exitStatus, c.status);
    if (c.output != nullptr) {
      EXPECT_EQ(scratch.read(c.output), c.contents);
    } else {
      EXPECT_FALSE(scratch.exists("A.QZ5") || scratch.exists("B.QZ5"));
    }
  }
  // Back to what the scratch directory's owner can remove.
  chmod(scratch.at("xonly").c_str(), 0755);
  chmod(scratch.at("locked").c_str(), 0755);
}

}  // namespace

}  // namespace qz
