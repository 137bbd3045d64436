// Files for the fault, interruption and big-input tests: a scratch
// directory of each test's own, and the expected transform of a document.
#pragma once

#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pty_driver.h"
#include "run/conversion_profile.h"
#include "scratch_directory.h"

namespace faults {

namespace fs = std::filesystem;

using Scratch = ScratchDirectory;

// What the profile's transform makes of `bytes`, every byte converted on
// its own, so no bulk path of the transform is taken.
inline std::string transformed(const ConversionProfile& profile, const std::string& bytes) {
  std::string out;
  std::uint8_t codes[8];
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    const std::size_t size = profile.transform.transform(&byte, 1, codes);
    out.append(reinterpret_cast<const char*>(codes), size);
  }
  return out;
}

// The screen up to the first progress line: an empty line, the banner and
// an empty line.
inline std::string bannerScreen(const ConversionProfile& profile) {
  std::string screen = "\r\n";
  for (const std::string_view line : profile.bannerLines) screen += std::string(line) + "\r\n";
  return screen + "\r\n";
}

inline std::string converting(const std::string& input, const std::string& output) {
  return "Converting " + input + " to " + output + " . . . ";
}

inline std::string endScreen(const ConversionProfile& profile) {
  return "\r\n" + std::string(profile.endLine) + "\r\n";
}

// Runs the real Q1TO5 on `pattern` in the scratch directory, on a
// pseudo-terminal, and checks that the run itself went as a run should: it
// started, ended within `killAfterSeconds`, and left the terminal's mode.
inline pty::Result runQ1to5(const Scratch& scratch, const std::string& pattern,
                            int killAfterSeconds) {
  pty::Request request;
  request.executable = Q1TO5_PATH;
  request.arguments = {pattern};
  request.workingDirectory = scratch.path();
  request.killAfterSeconds = killAfterSeconds;
  pty::Result result = pty::run(request);
  EXPECT_EQ(result.setupError, "");
  EXPECT_FALSE(result.killedAsHung);
  EXPECT_TRUE(pty::sameMode(result.before, result.after));
  return result;
}

}  // namespace faults
