// A small tmpfs of a test's own, and the way for a test that needs one to
// run when it is not root: again, as root of a user namespace of its own.
#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/shell_word.h"

namespace qz {

// Mounted on `at` for the test's life and taken away when the test ends,
// whatever the test did; mounted() tells whether the mount took.
class TmpfsMount {
 public:
  TmpfsMount(const std::string& at, const char* options) : at_(at) {
    std::filesystem::create_directory(at_);
    mounted_ = mount("qz-test", at_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options) == 0;
  }
  ~TmpfsMount() {
    if (mounted_) umount2(at_.c_str(), MNT_DETACH);
  }
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;
  bool mounted() const { return mounted_; }
  // The same mount read-only from now on; mounted() tells whether it took.
  void remountReadOnly() {
    mounted_ = mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                     nullptr) == 0;
  }

 private:
  std::string at_;
  bool mounted_ = false;
};

// Whether this system lets a user make a namespace of his own.
inline bool userNamespacesWork() {
  return std::system("unshare --map-root-user --mount true 2>/dev/null") == 0;
}

// Runs the test binary again, only `test` of it, as root of a user
// namespace of its own, where it may mount; true when that run passed.
inline bool passesInUserNamespace(const std::string& test) {
  const std::string again = "unshare --map-root-user --mount " +
                            shellWord(std::filesystem::read_symlink("/proc/self/exe").string()) +
                            " --gtest_filter=" + test;
  return std::system(again.c_str()) == 0;
}

}  // namespace qz
