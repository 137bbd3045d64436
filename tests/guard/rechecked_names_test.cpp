// The look again at the inputs' names, when an existing output is reached
// through a link: names swapped while they are looked at must not hide the
// input the output is now. Real files, with a Files that swaps two names
// right before the run looks at one of them.
#include <fcntl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/posix_files.h"
#include "run/run_files.h"
#include "support/dos_error_printer.h"
#include "support/files_wrapper.h"
#include "support/scratch_directory.h"

namespace qz {

namespace {

namespace fs = std::filesystem;

class FilesSwappingNames : public FilesWrapper {
 public:
  using FilesWrapper::FilesWrapper;
  std::function<void(const std::string&)> beforeLook;

  DosError lookAt(FileHandle directory, const std::string& name, bool followLinks,
                  FileStatus& status) override {
    if (beforeLook) beforeLook(name);
    return FilesWrapper::lookAt(directory, name, followLinks, status);
  }
};

// The run works in the current directory, as the programs do.
class InDirectory {
 public:
  explicit InDirectory(const std::string& path) : before_(fs::current_path()) {
    fs::current_path(path);
  }
  ~InDirectory() { fs::current_path(before_); }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  fs::path before_;
};

// B.DOC is saved anew after the search and X.QZ5 made another name of it.
// When the run looks at the inputs' names again, A.DOC and B.DOC are
// swapped between its look at the one and at the other: that pass sees
// A.DOC's old file twice and the saved file nowhere. The run must look
// again, find it under A.DOC, and leave it as it was.
TEST(RecheckedNames, NamesSwappedDuringALookDoNotHideAnInput) {
  ScratchDirectory scratch;
  scratch.write("A.DOC", "doc-a");
  scratch.write("B.DOC", "doc-b");
  const InDirectory inScratch(scratch.path());
  PosixFiles posix;
  FilesSwappingNames files(posix);
  RunFiles run(files);
  run.search({"A.DOC", "B.DOC"}, false);
  ASSERT_EQ(run.inputs().size(), 2u);

  scratch.write("B.new", "doc-b saved anew");
  fs::rename(scratch.at("B.new"), scratch.at("B.DOC"));
  fs::create_hard_link(scratch.at("B.DOC"), scratch.at("X.QZ5"));
  bool swapped = false;
  files.beforeLook = [&](const std::string& name) {
    if (name != "B.DOC" || swapped) return;
    swapped = true;
    ASSERT_EQ(renameat2(AT_FDCWD, "A.DOC", AT_FDCWD, "B.DOC", RENAME_EXCHANGE), 0);
  };

  FileHandle handle = -1;
  OutputCheck check;
  EXPECT_EQ(run.createOutput("X.QZ5", 0, handle, check), DosError::noError);

  EXPECT_TRUE(swapped);
  EXPECT_EQ(handle, -1);
  if (handle >= 0) files.closeFile(handle);
  EXPECT_EQ(check.clash, OutputClash::input);
  EXPECT_EQ(check.input, "A.DOC");
  EXPECT_EQ(scratch.read("A.DOC"), "doc-b saved anew");
  EXPECT_EQ(scratch.read("X.QZ5"), "doc-b saved anew");
  EXPECT_EQ(scratch.read("B.DOC"), "doc-a");
}

}  // namespace

}  // namespace qz
