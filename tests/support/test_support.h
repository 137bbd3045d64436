// What the tests of the real programs share: the screen texts the programs
// show and the keys the tests type (support/screen_texts.h), a
// pseudo-terminal request for a program in a directory, the check that a
// run went as a run should, and a count of a text in what a run showed.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "support/pty_driver.h"
#include "support/screen_texts.h"

namespace qz {

// Built with the address sanitizer, which reserves more address space than
// a test's memory limit allows.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool withSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool withSanitizer = true;
#else
inline constexpr bool withSanitizer = false;
#endif
#else
inline constexpr bool withSanitizer = false;
#endif

// How many times `part` stands in `text`, overlapping ones too.
inline std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// A run of `executable` with `arguments` in `directory`, on a fresh terminal
// with the driver's other defaults.
inline pty::Request runRequest(const std::string& executable, std::vector<std::string> arguments,
                               const std::string& directory) {
  pty::Request request;
  request.executable = executable;
  request.arguments = std::move(arguments);
  request.workingDirectory = directory;
  return request;
}

// The driver started the run, the run did not hang, and it left the
// terminal's mode as it found it.
inline void expectModeKept(const pty::Result& result) {
  EXPECT_EQ(result.setupError, "");
  EXPECT_FALSE(result.killedAsHung);
  EXPECT_TRUE(pty::sameMode(result.before, result.after))
      << "terminal left as " << pty::describeMode(result.after) << ", found as "
      << pty::describeMode(result.before);
}

}  // namespace qz
