// The user's break at random moments of a run over 1,000 documents, 50
// times over the three programs. The break is acted on at the next console
// write, never inside a file: so the screen ends with "^C" behind either a
// complete "Done." line or the next "Converting" line, whose file was not
// yet touched; every output reported done is complete and correct, and no
// other output exists.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <iterator>
#include <random>
#include <set>

#include "run/convert_file.h"
#include "support/fault_test_files.h"
#include "support/pty_driver.h"
#include "ventura/qztovp_profile.h"
#include "versionmaps/version_profiles.h"

namespace qz {

namespace {

using faults::Scratch;
using faults::transformed;
using screen::converting;

constexpr int documents = 1000;
constexpr int tries = 50;

// A program, the profile whose output extension picks its golden files, and
// the banner and output extension its screen shows.
struct Program {
  const char* path;
  const ConversionProfile& profile;
  const std::string& banner;
  const char* outputExtension;
};
const Program programs[] = {
    {Q1TO5_PATH, q1to5Profile, screen::q1to5Banner, ".QZ5"},
    {Q5TO1_PATH, q5to1Profile, screen::q5to1Banner, ".QZ1"},
    {QZTOVP_PATH, qztovpProfile, screen::qztovpBanner, ".TXT"},
};

std::string stem(int n) {
  char name[16];  // room for any int
  std::snprintf(name, sizeof name, "F%04d", n);
  return name;
}

// Mostly short documents; every 40th spans several input buffers, so that
// a break often arrives while one of them is being converted.
std::string contents(int n) {
  const std::size_t size =
      n % 40 == 0 ? 3 * inputChunkSize + 17 : static_cast<std::size_t>(1 + (n * 37) % 3000);
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<unsigned char>((i * 13 + static_cast<std::size_t>(n)) % 256);
    bytes[i] = static_cast<char>(byte == 0x1A ? 'z' : byte);
  }
  return bytes;
}

class SlowInterruption : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    inputs_ = new Scratch;
    for (int n = 0; n < documents; ++n) inputs_->write(stem(n) + ".DOC", contents(n));
    for (std::size_t p = 0; p < std::size(programs); ++p) {
      for (int n = 0; n < documents; ++n) {
        converted_[p].push_back(transformed(programs[p].profile, contents(n)));
      }
    }
  }
  static void TearDownTestSuite() {
    delete inputs_;
    inputs_ = nullptr;
  }
  static Scratch* inputs_;
  // The complete output of every document, for each program.
  static std::vector<std::string> converted_[std::size(programs)];
};
Scratch* SlowInterruption::inputs_ = nullptr;
std::vector<std::string> SlowInterruption::converted_[std::size(programs)];

TEST_F(SlowInterruption, BreakAtRandomMomentsLeavesNoOutputHalfWritten) {
  std::mt19937 random(20260101);
  std::uniform_int_distribution<int> moment(0, 899);
  int afterDone = 0;
  int atConverting = 0;
  for (int attempt = 0; attempt < tries; ++attempt) {
    const std::size_t programIndex = static_cast<std::size_t>(attempt) % std::size(programs);
    const Program& program = programs[programIndex];
    const int triggerAt = moment(random);
    SCOPED_TRACE("attempt " + std::to_string(attempt) + ": " + program.path + ", break after " +
                 stem(triggerAt) + " is shown");
    Scratch outputs;
    const std::string pattern = inputs_->at("*.DOC");
    const std::string directory = inputs_->path() + "/";
    auto output = [&](int n) { return stem(n) + program.outputExtension; };
    auto progress = [&](int n) { return converting(directory + stem(n) + ".DOC", output(n)); };

    pty::Request request = runRequest(program.path, {pattern}, outputs.path());
    request.trigger = pty::Trigger{progress(triggerAt), "", SIGINT};
    request.killAfterSeconds = 60;
    const pty::Result result = pty::run(request);

    ASSERT_EQ(result.setupError, "");
    ASSERT_TRUE(result.triggerFired);
    EXPECT_FALSE(result.killedAsHung);
    EXPECT_EQ(result.exitStatus, 255);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_TRUE(pty::sameMode(result.before, result.after));

    // The files reported done, in order, then "^C" behind a "Done." line or
    // behind the progress text of the next file.
    std::string expected = program.banner;
    int reported = 0;
    for (std::string line;
         reported < documents &&
         result.terminal.compare(expected.size(), (line = progress(reported) + screen::done).size(),
                                 line) == 0;
         ++reported) {
      expected += line;
    }
    const bool brokeAtProgressLine =
        result.terminal == expected + progress(reported) + screen::breakShown;
    EXPECT_TRUE(brokeAtProgressLine || result.terminal == expected + screen::breakShown)
        << "screen after " << reported
        << " files: " << result.terminal.substr(expected.size(), 200);
    ++(brokeAtProgressLine ? atConverting : afterDone);
    // The break came once the progress line of `triggerAt` was on the
    // screen: at that line's own check, or at a later console write.
    EXPECT_GE(reported, triggerAt);

    std::set<std::string> expectedNames;
    for (int n = 0; n < reported; ++n) {
      expectedNames.insert(output(n));
      EXPECT_TRUE(outputs.read(output(n)) == converted_[programIndex][static_cast<std::size_t>(n)])
          << output(n) << " is not complete";
    }
    const std::vector<std::string> names = outputs.names();
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expectedNames);
  }
  std::printf("%d breaks after a Done. line, %d at a Converting line\n", afterDone, atConverting);
}

}  // namespace

}  // namespace qz
