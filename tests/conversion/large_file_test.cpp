// Files of more than 4 GiB and dates past January 2038, which a 32-bit
// build without 64-bit file offsets and times loses: its stat fails with
// EOVERFLOW, and the search drops the match. The inputs are sparse, so they
// cost no disk.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/fault_test_files.h"
#include "support/pty_driver.h"
#include "versionmaps/version_profiles.h"

namespace qz {

namespace {

using faults::Scratch;
using faults::transformed;
using screen::converting;
using screen::done;

// 5 GiB, all zeros after its first bytes, which end the document early, so
// the conversion is quick however large the file.
TEST(LargeFiles, InputOfFiveGiBIsFoundAndConverted) {
  const char* const patterns[] = {"BIG.DOC", "big.doc", "*.DOC"};
  for (const char* pattern : patterns) {
    Scratch scratch;
    scratch.write("BIG.DOC", "ab\x80\x1A");
    faults::fs::resize_file(scratch.at("BIG.DOC"), std::uint64_t{5} << 30);

    const pty::Result result = faults::runQ1to5(scratch, pattern, 60);

    EXPECT_EQ(result.terminal, screen::q1to5Banner + converting("BIG.DOC", "BIG.QZ5") + done +
                                   screen::endLine("Q1TO5"))
        << pattern;
    EXPECT_EQ(result.exitStatus, 0) << pattern;
    EXPECT_EQ(scratch.read("BIG.QZ5"), transformed(q1to5Profile, "ab\x80")) << pattern;
  }
}

// An input dated at or past the last second a 32-bit time holds is found,
// and -k gives its output that very date.
TEST(LargeFiles, DatesPastJanuary2038AreFoundAndKept) {
  struct DateCase {
    const char* date;  // for touch -d
    std::int64_t seconds;
  };
  const DateCase cases[] = {
      {"1969-12-31 23:59:59 UTC", -1},
      {"2038-01-19 03:14:07 UTC", 2147483647},
      {"2038-01-19 03:14:08 UTC", 2147483648},
      {"2106-02-07 06:28:16 UTC", 4294967296},
  };
  for (const DateCase& c : cases) {
    Scratch scratch;
    scratch.write("A.DOC", "a\x80");
    // The shell's own touch, so that the fixture does not depend on the
    // width of time_t in the tests themselves.
    const std::string touch =
        "touch -d '" + std::string(c.date) + "' '" + scratch.at("A.DOC") + "'";
    ASSERT_EQ(std::system(touch.c_str()), 0) << touch;

    const pty::Result result = pty::run(runRequest(Q1TO5_PATH, {"-k", "A.DOC"}, scratch.path()));

    EXPECT_EQ(result.terminal,
              screen::q1to5Banner + converting("A.DOC", "A.QZ5") + done + screen::endLine("Q1TO5"))
        << c.date;
    EXPECT_EQ(result.exitStatus, 0) << c.date;
    EXPECT_EQ(scratch.read("A.QZ5"), transformed(q1to5Profile, "a\x80")) << c.date;
    struct stat output {};
    ASSERT_EQ(stat(scratch.at("A.QZ5").c_str(), &output), 0) << c.date;
    EXPECT_EQ(static_cast<std::int64_t>(output.st_mtim.tv_sec), c.seconds) << c.date;
  }
}

}  // namespace

}  // namespace qz
