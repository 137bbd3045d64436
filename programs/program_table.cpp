/*
 * Finds a profile by scanning programProfiles in order, ignoring the case of ASCII letters only.
 */
#include "programs/program_table.h"

#include <algorithm>

namespace qz {

namespace {
char lowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

const ConversionProfile* profileNamed(std::string_view name) {
  for (const ConversionProfile* profile : programProfiles) {
    const std::string_view programName = profile->programName;
    // Given both ends, std::equal also compares lengths, so a mere prefix is no match.
    if (std::equal(programName.begin(), programName.end(), name.begin(), name.end(),
                   [](char a, char b) { return lowerCase(a) == lowerCase(b); })) {
      return profile;
    }
  }
  return nullptr;
}

}  // namespace qz
