// The list of the programs: the same converters as the build makes, each
// found by the name the user types and by its lower-case command.
#include "programs/program_table.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace qz {

namespace {

// The vectors are compared element by element, so the table must hold the build's names in the
// same order, with none missing, extra or repeated.
TEST(ProgramTable, ListsTheConvertersTheBuildMakes) {
  std::vector<std::string> listed;
  listed.reserve(programProfiles.size());
  for (const ConversionProfile* profile : programProfiles) {
    listed.emplace_back(profile->programName);
  }
  std::istringstream built(QZ_CONVERTERS);
  std::vector<std::string> converters;
  // Extraction splits at whitespace and ends the loop when no name is left, so extra spaces in the
  // list add no empty names.
  for (std::string name; built >> name;) converters.push_back(name);
  EXPECT_EQ(listed, converters);
}

// Case is ignored, but the whole name must match: "qZtoVp" finds QZTOVP, while "q1to", "q1to55"
// and "q1to5 " with its trailing space find nothing.
TEST(ProgramTable, FindsAProgramByEitherOfItsNames) {
  const struct {
    const char* name;
    const char* found;  // nullptr: no program
  } cases[] = {
      {"Q1TO5", "Q1TO5"},   {"q1to5", "Q1TO5"}, {"q5to1", "Q5TO1"},  {"QZTOVP", "QZTOVP"},
      {"qZtoVp", "QZTOVP"}, {"q1to", nullptr},  {"q1to55", nullptr}, {"", nullptr},
      {"q1to5 ", nullptr},  {"Q1TO6", nullptr},
  };
  for (const auto& c : cases) {
    const ConversionProfile* profile = profileNamed(c.name);
    if (c.found == nullptr) {
      EXPECT_EQ(profile, nullptr) << c.name;
    } else {
      // Ends the test on null, before the next line reads through the pointer.
      ASSERT_NE(profile, nullptr) << c.name;
      EXPECT_EQ(profile->programName, c.found) << c.name;
    }
  }
}

TEST(ProgramTable, GivesEachProgramItsOwnOutputExtension) {
  std::vector<std::string_view> extensions;
  for (const ConversionProfile* profile : programProfiles) {
    for (const std::string_view seen : extensions) {
      EXPECT_NE(profile->outputExtension, seen) << profile->programName;
    }
    // Added only after the comparison, so that no extension is compared with itself.
    extensions.push_back(profile->outputExtension);
  }
}

}  // namespace

}  // namespace qz
