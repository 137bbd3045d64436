// The locales that the build makes for the tests (tests/CMakeLists.txt):
// LOCPATH leads the C library to them, in this process and in every program
// it starts, tmux, luit and the converters included. The C library still
// looks in its own directory after those of LOCPATH, so C.UTF-8 is found.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace qz {

namespace {

class TestLocales : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string path = QZ_TEST_LOCALES;
    if (const char* before = std::getenv("LOCPATH"); before != nullptr && *before != '\0') {
      path += std::string(":") + before;
    }
    setenv("LOCPATH", path.c_str(), 1);
  }
};

::testing::Environment* const testLocales = ::testing::AddGlobalTestEnvironment(new TestLocales);

}  // namespace

}  // namespace qz
