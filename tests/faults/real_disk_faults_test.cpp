// A real disk that fills up and one that is write-protected, under the real
// Q1TO5 on a pseudo-terminal: a small tmpfs of the test's own, mounted as
// root or as root of a user namespace.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/pty_driver.h"
#include "support/scratch_directory.h"
#include "support/test_support.h"
#include "support/tmpfs_mount.h"

namespace qz {

namespace {

using screen::converting;
using screen::done;
using screen::q1to5Banner;

using Scratch = ScratchDirectory;

TEST(EndToEnd, RealDiskFaults) {
  Scratch scratch;
  TmpfsMount disk(scratch.at("disk"), "size=64k");
  // Not root: this test again, as root of a user namespace of its own, which
  // may mount a tmpfs of its own.
  if (!disk.mounted() && geteuid() != 0) {
    if (!userNamespacesWork()) {
      GTEST_SKIP() << "mounting a tmpfs needs root or a user namespace; this system allows neither";
    }
    EXPECT_TRUE(passesInUserNamespace("EndToEnd.RealDiskFaults"));
    return;
  }
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs failed: " << std::strerror(errno);
  Scratch inputs;
  inputs.write("A.DOC", "a");
  inputs.write("BIG.DOC", std::string(200 * 1024, 'x'));

  // The disk fills up: the output keeps what the disk took.
  pty::Request request = runRequest(Q1TO5_PATH, {inputs.at("*.DOC")}, scratch.at("disk"));
  pty::Result full = pty::run(request);
  EXPECT_EQ(full.terminal, q1to5Banner + converting(inputs.at("A.DOC"), "A.QZ5") + done +
                               converting(inputs.at("BIG.DOC"), "BIG.QZ5"));
  EXPECT_EQ(full.standardOutput.substr(0, 17), screen::runtimeErrorStart + "101");
  EXPECT_EQ(full.exitStatus, 101);
  expectModeKept(full);
  EXPECT_EQ(scratch.read("disk/A.QZ5"), "a");
  const std::string kept = scratch.read("disk/BIG.QZ5");
  EXPECT_GT(kept.size(), 0u);
  EXPECT_LT(kept.size(), 200u * 1024);
  EXPECT_EQ(kept, std::string(kept.size(), 'x'));

  // A write-protected disk: the create fails with 150.
  disk.remountReadOnly();
  ASSERT_TRUE(disk.mounted());
  request.arguments = {inputs.at("A.DOC")};
  const pty::Result protectedDisk = pty::run(request);
  EXPECT_EQ(protectedDisk.standardOutput, screen::runtimeError("150", "0001:0020"));
  EXPECT_EQ(protectedDisk.exitStatus, 150);
}

}  // namespace

}  // namespace qz
