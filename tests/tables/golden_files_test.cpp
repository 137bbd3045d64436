// The golden files against values known by heart, and the real programs
// against the golden files: the whole document, every byte of it, converted
// by each program on a terminal.
#include "support/golden_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programs/program_table.h"
#include "support/pty_driver.h"
#include "support/scratch_directory.h"
#include "support/test_support.h"

namespace qz {

namespace {

std::string byte(int b) { return std::string(1, static_cast<char>(b)); }

TEST(GoldenFiles, TheDocumentIsEveryByteOnceWithTheEndOfDataByteFirst) {
  std::string expected = "\x1A";
  for (int b = 0; b < 256; ++b) {
    if (b != 0x1A) expected += byte(b);
  }
  EXPECT_EQ(golden::fileBytes("every_byte.DOC"), expected);
}

// A few entries of each file as the tables are known to read, so that a
// slip while typing the files is caught here and not taken for the truth.
TEST(GoldenFiles, HoldTheKnownEntries) {
  const struct {
    const char* extension;
    int input;
    std::string output;
  } entries[] = {
      {".QZ5", 'A', "A"},       {".QZ5", 0x1A, "\x1A"},   {".QZ5", 126, "~"},
      {".QZ5", 128, "A"},       {".QZ5", 129, byte(128)}, {".QZ5", 224, byte(183)},
      {".QZ5", 233, byte(210)}, {".QZ5", 251, byte(210)}, {".QZ5", 255, byte(255)},
      {".QZ1", 0x1A, "\x1A"},   {".QZ1", 126, byte(128)}, {".QZ1", 127, byte(127)},
      {".QZ1", 128, byte(129)}, {".QZ1", 224, "<"},       {".QZ1", 225, " "},
      {".QZ1", 239, byte(21)},  {".QZ1", 240, ">"},       {".QZ1", 254, byte(254)},
      {".TXT", 'A', "A"},       {".TXT", '<', "<"},       {".TXT", 127, byte(127)},
      {".TXT", 128, "<065>"},   {".TXT", 129, "<128>"},   {".TXT", 224, "<183>"},
      {".TXT", 235, "<177>"},   {".TXT", 246, "<180>"},   {".TXT", 255, "<255>"},
  };
  for (const auto& e : entries) {
    EXPECT_EQ(golden::codesOf(e.extension)[static_cast<std::size_t>(e.input)], e.output)
        << e.extension << " " << e.input;
  }
}

TEST(GoldenFiles, EachProgramWritesTheGoldenOutput) {
  for (const ConversionProfile* profile : programProfiles) {
    const std::string executable =
        std::string(QZ_PROGRAM_DIRECTORY) + "/" + std::string(profile->programName);
    ScratchDirectory scratch;
    scratch.write("every_byte.DOC", golden::fileBytes("every_byte.DOC"));
    const pty::Result result = pty::run(runRequest(executable, {"every_byte.DOC"}, scratch.path()));
    expectModeKept(result);
    EXPECT_EQ(result.exitStatus, 0) << executable;
    const std::string output = "every_byte" + std::string(profile->outputExtension);
    EXPECT_EQ(scratch.read(output), golden::fileBytes(output)) << executable;
  }
}

}  // namespace

}  // namespace qz
