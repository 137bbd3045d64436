// A real disk that fills up and one that is write-protected, under the real
// Q1TO5 on a pseudo-terminal: a small tmpfs of the test's own, mounted as
// root or as root of a user namespace.
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/pty_driver.h"
#include "support/scratch_directory.h"
#include "support/test_support.h"

namespace qz {

namespace {

namespace fs = std::filesystem;

using screen::converting;
using screen::done;
using screen::q1to5Banner;

using Scratch = ScratchDirectory;

// A small file system of its own, mounted for the test; needs root.
class Mount {
 public:
  Mount(const std::string& at, const char* options) : at_(at) {
    fs::create_directory(at_);
    mounted_ = mount("qz-test", at_.c_str(), "tmpfs", 0, options) == 0;
  }
  ~Mount() {
    if (mounted_) umount2(at_.c_str(), MNT_DETACH);
  }
  Mount(const Mount&) = delete;
  Mount& operator=(const Mount&) = delete;
  bool mounted() const { return mounted_; }
  void remountReadOnly() {
    mounted_ = mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  std::string at_;
  bool mounted_;
};

// One word for sh, whatever bytes it holds.
std::string shellWord(const std::string& text) {
  std::string word = "'";
  for (const char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

TEST(EndToEnd, RealDiskFaults) {
  Scratch scratch;
  Mount disk(scratch.at("disk"), "size=64k");
  // Not root: this test again, as root of a user namespace of its own, which
  // may mount a tmpfs of its own.
  if (!disk.mounted() && geteuid() != 0) {
    if (std::system("unshare --map-root-user --mount true 2>/dev/null") != 0) {
      GTEST_SKIP() << "mounting a tmpfs needs root or a user namespace; this system allows neither";
    }
    const std::string again = "unshare --map-root-user --mount " +
                              shellWord(fs::read_symlink("/proc/self/exe").string()) +
                              " --gtest_filter=EndToEnd.RealDiskFaults";
    EXPECT_EQ(std::system(again.c_str()), 0) << again;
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
