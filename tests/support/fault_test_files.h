// Files for the fault, interruption and big-input tests: a scratch
// directory of each test's own, and the expected transform of a document.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "run/conversion_profile.h"
#include "run/convert_file.h"
#include "run/run_messages.h"
#include "support/golden_files.h"
#include "support/pty_driver.h"
#include "support/scratch_directory.h"
#include "support/test_support.h"

namespace qz {

namespace faults {

namespace fs = std::filesystem;

using Scratch = ScratchDirectory;

// What the profile's program makes of `bytes`, from the golden files of
// its output extension.
inline std::string transformed(const ConversionProfile& profile, const std::string& bytes) {
  return golden::transformed(profile.outputExtension, bytes);
}

using screen::converting;
using screen::done;

// The run-time error report of a check that failed with DOS error
// `number`, with the place of each check typed out as the report shows it.
inline std::string report(int number, CheckSite site) {
  const struct {
    CheckSite site;
    const char* location;
  } locations[] = {
      {CheckSite::openInput, "0001:0010"},      {CheckSite::createOutput, "0001:0020"},
      {CheckSite::readInput, "0001:0030"},      {CheckSite::writeOutput, "0001:0040"},
      {CheckSite::closeInput, "0001:0050"},     {CheckSite::flushOutput, "0001:0060"},
      {CheckSite::closeOutput, "0001:0070"},    {CheckSite::setOutputDate, "0001:0080"},
      {CheckSite::searchInputs, "0001:0090"},   {CheckSite::deleteProbe, "0002:0010"},
      {CheckSite::allocateMemory, "0003:0010"},
  };
  std::string digits = std::to_string(number);
  digits.insert(0, digits.size() < 3 ? 3 - digits.size() : 0, '0');
  for (const auto& known : locations) {
    if (known.site == site) return screen::runtimeError(digits, known.location);
  }
  ADD_FAILURE() << "no location typed out for the check " << static_cast<std::uint32_t>(site);
  return "";
}

// Runs the real Q1TO5 on `pattern` in the scratch directory, on a
// pseudo-terminal, and checks that the run itself went as a run should: it
// started, ended within `killAfterSeconds`, and left the terminal's mode.
inline pty::Result runQ1to5(const Scratch& scratch, const std::string& pattern,
                            int killAfterSeconds) {
  pty::Request request = runRequest(Q1TO5_PATH, {pattern}, scratch.path());
  request.killAfterSeconds = killAfterSeconds;
  pty::Result result = pty::run(request);
  expectModeKept(result);
  return result;
}

// An output name that is a pipe with a reader that takes nothing until
// released. The pipe holds one input chunk's output, so a run that converts
// a document of three chunks into it stays in the write of its second chunk
// until then; it never finishes if the output is never released.
class HeldOutput {
 public:
  HeldOutput(const Scratch& scratch, const std::string& name) {
    if (mkfifo(scratch.at(name).c_str(), 0600) == 0) {
      reader_ = open(scratch.at(name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    EXPECT_GE(reader_, 0) << "no pipe " << name;
  }
  ~HeldOutput() { stopDraining(); }
  HeldOutput(const HeldOutput&) = delete;
  HeldOutput& operator=(const HeldOutput&) = delete;

  // Lets the bytes through, from another thread, until the writer closes.
  // A read before the run has opened the pipe would see its end at once, so
  // the thread waits for bytes or for the writer's close, and gives up only
  // once the run is over.
  void release() {
    if (reader_ < 0 || drainer_.joinable()) return;
    drainer_ = std::thread([this] {
      char buffer[65536];
      for (;;) {
        pollfd waiting{reader_, POLLIN, 0};
        const int ready = poll(&waiting, 1, 20);
        if (ready == 0 && runOver_) return;
        if (ready <= 0) continue;
        const ssize_t count = read(reader_, buffer, sizeof buffer);
        if (count > 0) {
          received_.append(buffer, static_cast<std::size_t>(count));
        } else if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
          return;  // the writer has closed
        }
      }
    });
  }
  // Waits until the run has written into the pipe, so that it is past the
  // progress line and converting: true unless that takes ten seconds.
  bool waitUntilWritten() const {
    pollfd waiting{reader_, POLLIN, 0};
    return reader_ >= 0 && poll(&waiting, 1, 10000) == 1;
  }
  // Everything that went through; called once the run is over.
  const std::string& received() {
    stopDraining();
    return received_;
  }

 private:
  void stopDraining() {
    runOver_ = true;
    if (drainer_.joinable()) drainer_.join();
    if (reader_ >= 0) close(reader_);
    reader_ = -1;
  }

  int reader_ = -1;
  std::atomic<bool> runOver_{false};
  std::thread drainer_;
  std::string received_;
};

// A document of three input chunks, for a HeldOutput.
inline std::string threeChunks() {
  std::string bytes(3 * inputChunkSize, 'a');
  bytes[1] = '\x80';
  return bytes;
}

}  // namespace faults

}  // namespace qz
