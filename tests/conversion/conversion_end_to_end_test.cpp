// Runs of the real programs on a pseudo-terminal that convert files: the
// transcript and the bytes converted, an output that is there already
// replaced whole or refused as read-only, a create that fails, and a break
// while a file converts.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/end_to_end_run.h"
#include "support/golden_files.h"
#include "support/pty_driver.h"
#include "support/scratch_directory.h"
#include "support/test_support.h"

namespace qz {

namespace {

namespace fs = std::filesystem;

using screen::converting;
using screen::done;
using screen::q1to5Banner;
const std::string q1to5End = screen::endLine("Q1TO5");

using Scratch = ScratchDirectory;

std::string versionFive(const std::string& text) { return golden::transformed(".QZ5", text); }

TEST(EndToEnd, TwoFilesGiveTheTranscriptAndTheConvertedBytes) {
  Scratch scratch;
  const std::string first =
      "Line \x80\x81\x82\r\n\xe1 end\x1a"
      "after the end";
  const std::string second =
      "\x1a"
      "B\xfe\xff";
  scratch.write("A.DOC", first);
  scratch.write("B.DOC", second);

  const pty::Result result = runIn(scratch, Q1TO5_PATH, {"*.DOC"});

  EXPECT_EQ(result.terminal, q1to5Banner + converting("A.DOC", "A.QZ5") + done +
                                 converting("B.DOC", "B.QZ5") + done + q1to5End);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(scratch.read("A.QZ5"), versionFive("Line \x80\x81\x82\r\n\xe1 end"));
  EXPECT_EQ(scratch.read("B.QZ5"), versionFive(second));
  EXPECT_EQ(scratch.read("A.DOC"), first);
}

// An output that is there already is replaced whole: nothing of a longer
// old one is left behind the new bytes, through a name or a link. (A
// filter writes where standard output stands, as the shell opened it.)
TEST(EndToEnd, AnExistingOutputIsReplacedWhole) {
  const struct {
    const char* what;
    std::string script;
    const char* replaced;  // the file that holds the output
  } cases[] = {
      {"the name", "\"$Q1TO5\" -q A.DOC", "A.QZ5"},
      {"a symbolic link", "ln -s OLD A.QZ5; \"$Q1TO5\" -q A.DOC", "OLD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory scratch;
    scratch.write("A.DOC", "a\x80");
    scratch.write(c.replaced, "an older and longer output");
    const pty::Result result = runScript(scratch, "/bin/bash", c.script);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(scratch.read(c.replaced), "aA");
  }
}

// An existing output is read-only only when no one may write it: a file
// that its group or the others may write is replaced, even for root, whom
// the kernel lets through either way.
TEST(EndToEnd, AnOutputIsReadOnlyOnlyWithoutAnyWriteBit) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may write a file whose owner may not";
  const struct {
    fs::perms mode;
    bool replaced;
  } cases[] = {
      {fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, false},
      {fs::perms::owner_read | fs::perms::group_write, true},
      {fs::perms::owner_read | fs::perms::others_write, true},
      {fs::perms::owner_write, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    ScratchDirectory scratch;
    scratch.write("A.DOC", "a\x80");
    scratch.write("A.QZ5", "kept");
    fs::permissions(scratch.at("A.QZ5"), c.mode);
    const pty::Result result = runScript(scratch, "/bin/bash", "\"$Q1TO5\" -q A.DOC");
    EXPECT_EQ(result.standardOutput, c.replaced ? "" : screen::runtimeError("005", "0001:0020"));
    EXPECT_EQ(result.exitStatus, c.replaced ? 0 : 5);
    EXPECT_EQ(scratch.read("A.QZ5"), c.replaced ? "aA" : "kept");
  }
}

// A failing create: the report goes to standard output alone, continues
// the progress line on the screen, and its number is the exit status.
TEST(EndToEnd, FailedCreateReportsOnStandardOutput) {
  struct CreateCase {
    const char* what;
    void (*prepare)(const Scratch&);
  };
  const CreateCase cases[] = {
      {"output name is a directory", [](const Scratch& s) { fs::create_directory(s.at("A.QZ5")); }},
      {"output is read-only",
       [](const Scratch& s) {
         s.write("A.QZ5", "keep me");
         fs::permissions(s.at("A.QZ5"), fs::perms::owner_read | fs::perms::group_read);
       }},
  };
  for (const CreateCase& c : cases) {
    Scratch scratch;
    scratch.write("A.DOC", "a");
    scratch.write("B.DOC", "b");
    c.prepare(scratch);

    const pty::Result piped = runIn(scratch, Q1TO5_PATH, {"*.DOC"});
    EXPECT_EQ(piped.terminal, q1to5Banner + converting("A.DOC", "A.QZ5")) << c.what;
    EXPECT_EQ(piped.standardOutput, screen::runtimeError("005", "0001:0020")) << c.what;
    EXPECT_EQ(piped.exitStatus, 5) << c.what;
    EXPECT_FALSE(scratch.exists("B.QZ5")) << c.what;

    const pty::Result onScreen = runIn(scratch, Q1TO5_PATH, {"*.DOC"}, pty::Output::terminal);
    EXPECT_EQ(onScreen.terminal,
              q1to5Banner + converting("A.DOC", "A.QZ5") + screen::runtimeError("005", "0001:0020"))
        << c.what;
  }
  Scratch readOnly;
  readOnly.write("A.QZ5", "keep me");
  fs::permissions(readOnly.at("A.QZ5"), fs::perms::owner_read);
  readOnly.write("A.DOC", "a");
  runIn(readOnly, Q1TO5_PATH, {"A.DOC"});
  EXPECT_EQ(readOnly.read("A.QZ5"), "keep me");
}

// Ctrl-C while a big file converts: the file is finished and reported, then
// the break ends the run before the next file.
TEST(EndToEnd, BreakTakesEffectAfterTheFileInHand) {
  Scratch scratch;
  {
    std::ofstream big(scratch.at("A.DOC"), std::ios::binary);
    big << 'A';
  }
  fs::resize_file(scratch.at("A.DOC"), std::uintmax_t{1} << 28);  // sparse: 256 MiB of zeros
  fs::create_symlink("/dev/null", scratch.at("A.QZ5"));
  scratch.write("B.DOC", "b");

  // The break comes once the run has read from A.DOC: past the progress
  // line and the create of the output, where a break would still end the
  // run before the conversion. (The input is open before the progress line
  // is written, so its being open tells nothing.)
  const std::string input = fs::canonical(scratch.at("A.DOC")).string();
  const auto breakOnceReading = [&input](pid_t child) {
    const std::string process = "/proc/" + std::to_string(child);
    for (int tries = 0; tries < 2000; ++tries) {
      std::error_code error;
      for (const auto& entry : fs::directory_iterator(process + "/fd", error)) {
        if (fs::read_symlink(entry.path(), error) != input) continue;
        std::ifstream info(process + "/fdinfo/" + entry.path().filename().string());
        std::string field;
        long long position = 0;
        info >> field >> position;  // "pos:" and the offset
        if (field == "pos:" && position > 0) {
          kill(child, SIGINT);
          return;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "the run never read from " << input;
    kill(child, SIGINT);
  };
  const pty::Result result =
      runIn(scratch, Q1TO5_PATH, {"*.DOC"}, pty::Output::pipe,
            pty::Trigger{converting("A.DOC", "A.QZ5"), "", 0, breakOnceReading});

  ASSERT_TRUE(result.triggerFired);
  EXPECT_EQ(result.terminal,
            q1to5Banner + converting("A.DOC", "A.QZ5") + done + screen::breakShown);
  EXPECT_EQ(result.exitStatus, 255);
  EXPECT_FALSE(scratch.exists("B.QZ5"));
  // The run reads the terminal's mode and never sets it.
  EXPECT_TRUE(pty::sameMode(result.before, result.atTrigger));
}

}  // namespace

}  // namespace qz
