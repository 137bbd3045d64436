// What a pattern finds under the real Q1TO5, on a pseudo-terminal: the
// regular visible files of a directory taken once, in byte order; the
// directory part read while the outputs land in the current directory; and
// the runs that a search ends before anything is converted.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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
const std::string q1to5End = screen::endLine("Q1TO5");

using Scratch = ScratchDirectory;

TEST(EndToEnd, SearchSnapshotsRegularVisibleFilesInByteOrder) {
  Scratch scratch;
  for (const char* name : {"b.doc", "A.DOC", "README", ".hidden", "target"})
    scratch.write(name, "x");
  fs::create_directory(scratch.at("dir.d"));
  fs::create_symlink("target", scratch.at("link.doc"));
  fs::create_directory_symlink("dir.d", scratch.at("dirlink.doc"));
  ASSERT_EQ(mkfifo(scratch.at("fifo.doc").c_str(), 0600), 0);

  const pty::Result result = runIn(scratch, Q1TO5_PATH, {"*.*"});

  // The outputs made by the run match "*.*" too, but the search was taken
  // before they existed, so none of them is met and refused.
  EXPECT_EQ(result.terminal,
            q1to5Banner + converting("A.DOC", "A.QZ5") + done + converting("README", "README.QZ5") +
                done + converting("b.doc", "b.QZ5") + done + converting("link.doc", "link.QZ5") +
                done + converting("target", "target.QZ5") + done + q1to5End);
  EXPECT_EQ(result.exitStatus, 0);
}

TEST(EndToEnd, DirectoryPartIsReadButOutputsLandHere) {
  Scratch scratch;
  fs::create_directory(scratch.at("docs"));
  scratch.write("docs/LETTER.DOC", "letter");
  const pty::Result result = runIn(scratch, Q1TO5_PATH, {"docs/L*.doc"});
  EXPECT_EQ(result.terminal,
            q1to5Banner + converting("docs/LETTER.DOC", "LETTER.QZ5") + done + q1to5End);
  EXPECT_EQ(scratch.read("LETTER.QZ5"), "letter");
  EXPECT_FALSE(scratch.exists("docs/LETTER.QZ5"));
}

// The search's failures are read through the errno table: a directory part
// that is a loop of symbolic links (ELOOP) is a path not found.
TEST(EndToEnd, DirectoryThatIsALoopOfLinksDoesNotExist) {
  Scratch scratch;
  fs::create_symlink("loop", scratch.at("loop"));
  const pty::Result result = runIn(scratch, Q1TO5_PATH, {"loop/*.DOC"});
  EXPECT_EQ(result.terminal, q1to5Banner + screen::directoryMissing + aborted);
  EXPECT_EQ(result.exitStatus, 1);
}

TEST(EndToEnd, RunsThatEndWithoutConverting) {
  struct AbortCase {
    const char* what;
    std::string pattern;
    std::string screen;  // after the banner
  };
  const AbortCase cases[] = {
      {"missing directory", "nodir/*.DOC", screen::directoryMissing + aborted},
      {"directory part is a file", "A.DOC/*.DOC", screen::directoryMissing + aborted},
      {"nothing matches", "*.TXT", screen::fileMissing + aborted},
      {"an empty name", "", screen::fileMissing + aborted},
      {"refused output extension", "B.QZ5", screen::q1to5Refusal + aborted},
      {"same file through a link", "docs/S.DOC", screen::sameFile("docs/S.DOC", "S.QZ5") + aborted},
  };
  for (const AbortCase& c : cases) {
    Scratch scratch;
    scratch.write("A.DOC", "a");
    scratch.write("B.QZ5", "b");
    fs::create_directory(scratch.at("docs"));
    scratch.write("docs/S.DOC", "the only copy");
    fs::create_symlink("docs/S.DOC", scratch.at("S.QZ5"));
    const auto before = scratch.names();

    const pty::Result result = runIn(scratch, Q1TO5_PATH, {c.pattern});

    EXPECT_EQ(result.terminal, q1to5Banner + c.screen) << c.what;
    EXPECT_EQ(result.exitStatus, 1) << c.what;
    EXPECT_EQ(scratch.names(), before) << c.what;
    EXPECT_EQ(scratch.read("docs/S.DOC"), "the only copy") << c.what;
  }
}

}  // namespace

}  // namespace qz
