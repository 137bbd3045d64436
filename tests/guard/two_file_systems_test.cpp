// A file is the same file only on the same device: two file systems number
// their files each on their own, so a file here and one there may bear the
// same inode number. Two fresh tmpfs mounts number their files alike, in
// the order they are made, which gives such pairs on purpose. Mounting
// needs root: a user's run runs the test again in a user namespace of its
// own, and skips where the system allows neither.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/pty_driver.h"
#include "support/scratch_directory.h"
#include "support/test_support.h"
#include "support/tmpfs_mount.h"

namespace qz {

namespace {

using screen::converting;
using screen::done;
using screen::q1to5Banner;

struct stat statusOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status;
}

// Files on two file systems that share inode numbers but not a device are
// different files: an existing output whose number is an input's is
// replaced, not refused as that input; a directory whose number is another
// directory's is listed for its own names.
TEST(TwoFileSystems, SameInodeOnAnotherDeviceIsAnotherFile) {
  if (geteuid() != 0) {
    if (!userNamespacesWork()) {
      GTEST_SKIP() << "mounting a tmpfs needs root or a user namespace; this system allows neither";
    }
    EXPECT_TRUE(passesInUserNamespace("TwoFileSystems.SameInodeOnAnotherDeviceIsAnotherFile"));
    return;
  }
  const struct {
    const char* what;
    // Made in this order, one file in each file system in turn, so that
    // the n-th of each bears the same number.
    std::vector<std::pair<std::string, std::string>> here;   // in the current directory
    std::vector<std::pair<std::string, std::string>> there;  // in ../there
    std::vector<std::string> arguments;
    std::string screen;  // after the banner
    std::vector<std::pair<std::string, std::string>> outputs;
  } cases[] = {
      {"an output bearing an input's number",
       {{"IN.QZ5", "old output"}},
       {{"IN.DOC", "in\x80"}},
       {"../there/IN.DOC"},
       converting("../there/IN.DOC", "IN.QZ5") + done,
       {{"IN.QZ5", "inA"}}},
      {"a directory bearing another's number",
       {{"B.DOC", "b"}},
       {{"A.DOC", "a\x80"}},
       {"../there/A.DOC", "B.DOC"},
       converting("../there/A.DOC", "A.QZ5") + done + converting("B.DOC", "B.QZ5") + done,
       {{"A.QZ5", "aA"}, {"B.QZ5", "b"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory scratch;
    const TmpfsMount here(scratch.at("here"), "size=1m");
    const TmpfsMount there(scratch.at("there"), "size=1m");
    if (!here.mounted() || !there.mounted()) {
      GTEST_SKIP() << "no tmpfs can be mounted here";
    }
    for (std::size_t n = 0; n < c.here.size(); ++n) {
      scratch.write("here/" + c.here[n].first, c.here[n].second);
      scratch.write("there/" + c.there[n].first, c.there[n].second);
      const struct stat a = statusOf(scratch.at("here/" + c.here[n].first));
      const struct stat b = statusOf(scratch.at("there/" + c.there[n].first));
      if (a.st_ino != b.st_ino) GTEST_SKIP() << "the two mounts number their files apart";
      ASSERT_NE(a.st_dev, b.st_dev);
    }
    ASSERT_EQ(statusOf(scratch.at("here")).st_ino, statusOf(scratch.at("there")).st_ino);

    pty::Request request = runRequest(Q1TO5_PATH, c.arguments, scratch.at("here"));
    request.killAfterSeconds = 30;
    const pty::Result result = pty::run(request);
    expectModeKept(result);

    EXPECT_EQ(result.terminal, q1to5Banner + c.screen + screen::endLine("Q1TO5"));
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.exitStatus, 0);
    for (const auto& [name, contents] : c.outputs) {
      EXPECT_EQ(scratch.read("here/" + name), contents) << name;
    }
  }
}

}  // namespace

}  // namespace qz
